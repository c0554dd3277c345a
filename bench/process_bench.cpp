// Whole-program figures: KYP against /bin/true, against the floor programs
// of bench/ (floor_jump: the least a jump must do; floor_walk: a getdents64
// walk) and against the tools a user would use instead. Every ratio compares
// two commands measured in the same run, in interleaved rounds (medians).
//
//   process_bench KYP_BINARY [runs] [tree]
//
// The floor programs are looked for beside process_bench. tree is a real
// directory tree for the scan comparison (default /usr/share); it must fit
// the database, or the figure is meaningless.
//
// A new figure: describe its commands as Commands, measure them with
// Interleaved, and add a Ratio (or a Text row) to the table.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/settings_block.h"
#include "tests/support/generated_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kDatabaseLimit = 65503;

struct Sample {
  double ms = 0;
  int code = -1;
};

// One program run: what it runs, where, with which extra environment entries
// (replacing inherited ones of the same name), and what must happen before
// each run (not timed).
struct Command {
  Command(std::vector<std::string> program, std::vector<std::string> environment, std::string where = "/",
          std::function<void()> first = {})
      : argv(std::move(program)), env(std::move(environment)), cwd(std::move(where)), before(std::move(first)) {}
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string cwd;
  std::function<void()> before;
  // Run this many times back to back, each run after the one before has
  // ended, timed as one; every second run with otherArgv when given.
  int times = 1;
  std::vector<std::string> otherArgv;
  // A window's run in a terminal of its own: timed up to its first frame.
  bool firstFrame = false;
};

// The inherited environment with extra entries replacing those of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& env) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    bool replaced = false;
    for (const auto& x : env)
      if (kv.substr(0, kv.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) envs.push_back(kv);
  }
  envs.insert(envs.end(), env.begin(), env.end());
  return envs;
}

struct Argv {
  explicit Argv(const Command& c) : envs(Environment(c.env)), args(c.argv) {
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
  }
  std::vector<std::string> envs, args;
  std::vector<char*> envp, argp;
};

// The end of a selection window's first frame: its entry counter "[1/N]",
// which the window writes last.
bool HoldsFirstFrame(std::string_view output) {
  for (size_t at = output.find("[1/"); at != std::string_view::npos; at = output.find("[1/", at + 1)) {
    size_t end = at + 3;
    while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
    if (end > at + 3 && end < output.size() && output[end] == ']') return true;
  }
  return false;
}

// Runs a command on a pseudo-terminal of 80 x 25 of its own (its
// controlling terminal, in a new session), timed from its start to the end
// of the first frame of its window; Esc then ends it (not timed).  The
// exit code is 0 when the frame came, else the program's.
Sample RunToFirstFrame(const Command& c) {
  if (c.before) c.before();
  Sample s;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    return s;
  }
  const std::string terminal = ptsname(master);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &size);
  Command onTerminal = c;
  onTerminal.env.push_back("TERM=xterm-256color");
  Argv a(onTerminal);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, terminal.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&fa, 0, 1);
  posix_spawn_file_actions_adddup2(&fa, 0, 2);
  posix_spawn_file_actions_addchdir_np(&fa, c.cwd.c_str());
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, a.argp[0], &fa, &at, a.argp.data(), a.envp.data()) == 0;
  std::string output;
  bool framed = false;
  while (started && !framed) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    char chunk[8192];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;  // the program ended (EIO) without a window
    output.append(chunk, static_cast<size_t>(n));
    framed = HoldsFirstFrame(output);
  }
  s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (started) {
    (void)!write(master, "\x1b", 1);
    // What the program writes as it leaves must not fill the terminal.
    for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 2000) > 0;) {
      char chunk[8192];
      if (read(master, chunk, sizeof chunk) <= 0) break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    s.code = framed ? 0 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(master);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  return s;
}

// Runs a command with stdin, stdout and stderr on /dev/null, in a new session
// so that no run can reach the terminal.
Sample RunOnce(const Command& c) {
  if (c.firstFrame) return RunToFirstFrame(c);
  if (c.before) c.before();
  Command other = c;
  if (!c.otherArgv.empty()) other.argv = c.otherArgv;
  Argv a(c), b(other);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, c.cwd.c_str());
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
  Sample s;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < c.times; ++i) {
    Argv& run = i % 2 == 0 ? a : b;
    pid_t pid;
    if (posix_spawn(&pid, run.argp[0], &fa, &at, run.argp.data(), run.envp.data()) != 0) {
      s.code = -1;
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (i == 0 || s.code == 0) s.code = code;
  }
  s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  return s;
}

// What a run left behind at its exit, read while it is stopped there: its
// own peak resident set (the rusage figure of a spawned child also counts the
// pages of the process that spawned it), the bytes it wrote and the system
// calls it made after its exec (a process it starts is not followed). Not
// timed.
struct ExitFigures {
  long peakKiB = -1;
  long long writtenBytes = -1;  // wchar: every write call, any file
  long systemCalls = -1;
};

ExitFigures RunTraced(const Command& c) {
  if (c.before) c.before();
  Argv a(c);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setsid();
    if (chdir(c.cwd.c_str()) != 0) _exit(127);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(a.argp[0], a.argp.data(), a.envp.data());
    _exit(127);
  }
  ExitFigures f;
  int status = 0;
  bool first = true;
  long callStops = 0;  // a call's entry and its return each stop once
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal = 0;
    if (first) {  // the stop after exec
      ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_TRACESYSGOOD));
      first = false;
    } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      ++callStops;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      const std::string proc = "/proc/" + std::to_string(pid);
      std::ifstream in(proc + "/status");
      for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) f.peakKiB = std::atol(line.c_str() + 6);
      std::ifstream io(proc + "/io");
      for (std::string line; std::getline(io, line);)
        if (line.rfind("wchar:", 0) == 0) f.writtenBytes = std::atoll(line.c_str() + 6);
      f.systemCalls = (callStops + 1) / 2;  // exit_group never returns
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  return f;
}

// The samples of one command: by round (for ratios of two commands of the
// same round) and sorted (for quantiles).
struct Samples {
  std::vector<double> byRound, ms;
  int code = 0;  // the first exit code that differed from 0, else 0
  double Quantile(double q) const {
    if (ms.empty()) return 0;
    const size_t at = std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())));
    return ms[at];
  }
  double Median() const { return Quantile(0.5); }
  double Max() const { return ms.empty() ? 0 : ms.back(); }
};

// Runs the commands round after round, each round starting one command
// further on, so that all see the same machine state and none always
// follows the same other; two unmeasured rounds first warm the page cache.
std::vector<Samples> Interleaved(int runs, const std::vector<Command>& commands) {
  std::vector<Samples> out(commands.size());
  const size_t n = commands.size();
  for (int round = -2; round < runs; ++round)
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (static_cast<size_t>(round + 2) + k) % n;
      const Sample s = RunOnce(commands[i]);
      if (round < 0) continue;
      out[i].byRound.push_back(s.ms);
      if (out[i].code == 0) out[i].code = s.code;
    }
  for (Samples& s : out) {
    s.ms = s.byRound;
    std::sort(s.ms.begin(), s.ms.end());
  }
  return out;
}

// a less b, round by round (what a costs beyond b).
Samples Minus(const Samples& a, const Samples& b) {
  Samples d;
  d.code = a.code;
  for (size_t i = 0; i < a.byRound.size() && i < b.byRound.size(); ++i) d.byRound.push_back(a.byRound[i] - b.byRound[i]);
  d.ms = d.byRound;
  std::sort(d.ms.begin(), d.ms.end());
  return d;
}

// The ratios a/b of the rounds: median and the 10th to 90th percentile.
struct Spread {
  double median = 0, low = 0, high = 0;
  size_t n = 0;
};
Spread PairRatios(const Samples& a, const Samples& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.byRound.size() && i < b.byRound.size(); ++i)
    if (b.byRound[i] > 0) r.push_back(a.byRound[i] / b.byRound[i]);
  if (r.empty()) return {};
  std::sort(r.begin(), r.end());
  const auto at = [&](double q) { return r[std::min(r.size() - 1, static_cast<size_t>(q * static_cast<double>(r.size())))]; };
  return {at(0.5), at(0.1), at(0.9), r.size()};
}

// KYP_BENCH_ONLY=name,name... measures only the sections named (the
// names are the ones Wanted is called with); unset, every section.
bool Wanted(std::string_view section) {
  const char* only = std::getenv("KYP_BENCH_ONLY");
  if (only == nullptr || *only == '\0') return true;
  const std::string list = std::string(",") + only + ",";
  return list.find("," + std::string(section) + ",") != std::string::npos;
}

// The table: ratio rows (a over b against a goal; goal 0: for comparison
// only) and text rows.
struct Row {
  std::string what;
  double a = 0, b = 0, goal = 0;
  Spread ratio;
  int code = 0;
  std::string text;  // a text row when not empty
  bool met = false;
};
std::vector<Row> gRows;

// A ratio of two commands of one Interleaved run: the median of the
// per-round ratios.
void Ratio(const std::string& what, const Samples& a, const Samples& b, double goal, int code) {
  const Spread r = PairRatios(a, b);
  gRows.push_back({what, a.Median(), b.Median(), goal, r, code, "", r.n > 0 && r.median <= goal && code == 0});
}
// A ratio of two single figures (quantiles, sums).
void Ratio(const std::string& what, double a, double b, double goal, int code) {
  const Spread r{b > 0 ? a / b : 0, 0, 0, 0};
  gRows.push_back({what, a, b, goal, r, code, "", b > 0 && r.median <= goal && code == 0});
}
void Text(const std::string& what, const std::string& text, bool met) {
  gRows.push_back({what, 0, 0, 0, {}, 0, "", met});
  gRows.back().text = text;
}

void PrintTable() {
  std::printf("\n%-66s %9s %9s %6s %13s %5s\n", "measure (same run, interleaved; ratio: median of rounds)", "KYP",
              "other", "ratio", "[p10-p90] N", "goal");
  for (const Row& r : gRows) {
    if (!r.text.empty()) {
      std::printf("%-66s %s  %s\n", r.what.c_str(), r.text.c_str(), r.met ? "met" : "MISSED");
      continue;
    }
    std::printf("%-66s %7.2fms %7.2fms %6.2f", r.what.c_str(), r.a, r.b, r.ratio.median);
    if (r.ratio.n > 0)
      std::printf(" [%4.2f-%4.2f] %-3zu", r.ratio.low, r.ratio.high, r.ratio.n);
    else
      std::printf(" %17s", "");
    if (r.goal > 0) std::printf(" %5.2f  %-6s", r.goal, r.met ? "met" : "MISSED");
    if (r.code != 0) std::printf(" exit %d", r.code);
    std::printf("\n");
  }
}

// A run's last save is finished by a process of its own, which holds the
// database's lock until its rename: a reader that takes the lock sees it.
void WaitForSaves(const std::string& database) {
  const int fd = open(database.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  flock(fd, LOCK_SH);
  close(fd);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

// Files with names too long for DOS, so that every one needs an alias.
void FillFolder(const std::string& dir, int files) {
  fs::create_directories(dir);
  char name[64];
  for (int i = 0; i < files; ++i) {
    std::snprintf(name, sizeof name, "/holiday-photo-%06d.jpeg", i);
    Touch(dir + name);
  }
}

// A tree whose scan fills the database to within 1 KiB of its limit, with
// one directory of a unique name and the (still empty) folders of the big
// directory figures. Every record of a directory with an 8-character name
// takes 12 bytes.
void MakeFullTree(const std::string& root, const std::vector<std::string>& extra) {
  fs::create_directories(root + "/zzunique");
  const size_t goal = kDatabaseLimit - 1024 + 24;
  size_t used = 6 + 12;  // root record, zzunique
  for (const std::string& path : extra) {
    fs::create_directories(root + "/" + path);
    used += 4 + fs::path(path).filename().string().size();
  }
  for (int top = 0; used < goal; ++top) {
    char name[16];
    std::snprintf(name, sizeof name, "top%05d", top);
    fs::create_directories(root + "/" + name);
    used += 12;
    for (int sub = 0; sub < 100 && used + 12 < goal; ++sub) {
      char subName[16];
      std::snprintf(subName, sizeof subName, "sub%05d", sub);
      fs::create_directories(root + "/" + name + "/" + subName);
      used += 12;
    }
  }
}

// A copy of kyp whose built-in HistorySize is 0: the same jump with nothing
// to save, which shows what the durable history save costs. Empty on failure.
std::string WithoutHistory(const std::string& kyp, const std::string& dir) {
  std::string bytes = ReadFile(kyp);
  const auto sig = kyp::SettingsSignature();
  const size_t at = bytes.find(std::string_view(reinterpret_cast<const char*>(sig.data()), sig.size()));
  if (at == std::string::npos || at + sig.size() + kyp::kSettingsBlockSize > bytes.size()) return "";
  auto* block = reinterpret_cast<uint8_t*>(bytes.data() + at + sig.size());
  kyp::SettingsBlock settings =
      kyp::SettingsBlock::Decode(std::span<const uint8_t, kyp::kSettingsBlockSize>(block, kyp::kSettingsBlockSize));
  settings.HistorySize = 0;
  const auto encoded = settings.Encode();
  std::copy(encoded.begin(), encoded.end(), block);
  const std::string copy = dir + "/kyp-no-history";
  std::ofstream(copy, std::ios::binary) << bytes;
  fs::permissions(copy, fs::perms::owner_all);
  return copy;
}

// A writer that keeps the disk busy while it lives: dd in a loop, each pass
// synced, on the filesystem of the database.
class BusyDisk {
 public:
  explicit BusyDisk(const std::string& file) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string loop = "while :; do dd if=/dev/zero of='" + file +
                               "' bs=1M count=256 conv=fsync status=none; done";
      execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
    usleep(300'000);  // let the first pass reach the disk
  }
  ~BusyDisk() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  BusyDisk(const BusyDisk&) = delete;
  BusyDisk& operator=(const BusyDisk&) = delete;

 private:
  pid_t pid_ = -1;
};

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process_bench KYP_BINARY [runs] [tree]\n");
    return 2;
  }
  const std::string kyp = fs::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 31;
  const std::string scanTree = argc > 3 ? fs::absolute(argv[3]).string() : "/usr/share";
  const std::string here = fs::absolute(argv[0]).parent_path().string();
  const std::string floorJump = here + "/floor_jump", floorWalk = here + "/floor_walk";
  char tmpl[] = "/tmp/kyp-bench-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string work = made;
  const std::string tree = work + "/tree";
  // zzbig100k gets 100,000 files before the scan; zzbig40k and zzbig10k
  // get theirs only after the figures that rescan the drive, which then
  // meet one big folder only.
  const std::string big100k = tree + "/zzbig100k", big40k = tree + "/zzbig40k";
  MakeFullTree(tree, {"zzbig100k", "zzbig40k", "zzbig40k/below", "zzbig10k", "zzbig10k/Tax Papers 2024",
                      "zzbig10k/Holiday Photos 2024"});
  FillFolder(big100k, 100'000);
  const std::string drives = "KYP_DRIVES=c=" + tree;
  // Keep the user's own KYP settings and state out of every run.
  const std::string noOptions = "KYP=";
  const std::string state = "XDG_STATE_HOME=" + work + "/state";
  const std::string database = tree + "/kyp.idx";
  const std::string cdFile = work + "/cd";
  const std::vector<std::string> jumpEnv = {drives, noOptions, state, "KYP_CD_FILE=" + cdFile};

  const Sample scan = RunOnce({{kyp, "/create"}, {drives, noOptions, state}, tree, {}});
  const std::string databaseBytes = ReadFile(database);
  std::printf("full database: %zu bytes (limit %zu, within 1 KiB: %s), scan exit %d\n",
              databaseBytes.size(), kDatabaseLimit,
              databaseBytes.size() + 1024 >= kDatabaseLimit ? "yes" : "NO", scan.code);
  // Each jump changes the history; most figures start every run from the same file.
  // After the last run's own save process: a rename of its that came late
  // would put its database in place of this one.
  const auto restore = [&] {
    WaitForSaves(database);
    std::ofstream(database, std::ios::binary | std::ios::trunc) << databaseBytes;
  };

  // The history section checks that the jump lands; without it, nothing does.
  bool ok = !Wanted("history");
  const Command jump{{kyp, "zzuniq"}, jumpEnv, tree, restore};
  const Command binTrue{{"/bin/true"}, {}, tree, {}};
  const Command floor{{floorJump, database, "zzuniq", tree, work + "/cd-floor"}, {}, tree, {}};
  const std::string quiet = WithoutHistory(kyp, work);
  const Command quietJump{{quiet, "zzuniq"}, jumpEnv, tree, restore};
  // Rows whose runs start after the last run's save process has ended say
  // so: the wait is one that a user typing the next jump at once would pay.
  const std::string waited = " (last save waited, untimed)";

  // The jump that changes the history: each run starts from the same file.
  if (Wanted("history")) {
    Command floorRename = floor;
    floorRename.argv.push_back("rename");
    const auto s = Interleaved(runs, {jump, binTrue, floor, quietJump, floorRename});
    const bool jumped = ReadFile(cdFile) == tree + "/zzunique\n";
    ok = jumped;
    const bool floorJumped = ReadFile(work + "/cd-floor") == tree + "/zzunique\n";
    std::printf("jump hand-off: %s; floor_jump hand-off: %s\n", jumped ? "to zzunique" : "WRONG",
                floorJumped ? "to zzunique" : "WRONG");
    Ratio("history-changing jump / /bin/true" + waited, s[0], s[1], 1.4, jumped ? s[0].code : 99);
    Ratio("history-changing jump / floor_jump" + waited, s[0], s[2], 1.15, s[0].code);
    Ratio("   the same, HistorySize 0 / floor_jump" + waited, s[3], s[2], 1.05, s[3].code);
    Ratio("history-changing jump / floor_jump rename" + waited, s[0], s[4], 1.10, s[0].code);
  }

  // Jumps typed one after the other, each changing the history: every run
  // meets the save of the one before, as a user typing them at once does.
  // The floor saves inline, made durable before its rename.
  if (Wanted("back-to-back")) {
    Command jumps = jump, floors = floor;
    jumps.times = floors.times = 20;
    jumps.otherArgv = {kyp, "top00001"};
    floors.argv.push_back("sync");
    const auto s = Interleaved(std::max(5, runs / 3), {jumps, floors});
    Ratio("20 back-to-back history-changing jumps / 20 floor_jump sync" + waited, s[0], s[1], 1.0, s[0].code);
  }

  // A jump from one drive to a directory on another: the drive state needs
  // no write when the drive left is where the file has it, and the drive
  // gone to needs no entry.
  if (Wanted("other-drive")) {
    const std::string other = work + "/other";
    fs::create_directories(other + "/zzelsewhere");
    const std::string stateDir = work + "/state-drives";
    const std::vector<std::string> twoDrives = {"KYP_DRIVES=c=" + tree + ";d=" + other, noOptions,
                                                "XDG_STATE_HOME=" + stateDir, "KYP_CD_FILE=" + cdFile};
    Command away{{kyp, "d:\\zzelsewhere"}, twoDrives, tree + "/zzunique", {}};
    // Where the shell is on c: is in the file; d: is somewhere else there.
    RunOnce({{kyp, "d:\\"}, twoDrives, tree + "/zzunique", {}});
    RunOnce({{kyp, "c:\\zzunique"}, twoDrives, other, {}});
    const std::string stateBytes = ReadFile(stateDir + "/kyp/drives");
    away.before = [&] { std::ofstream(stateDir + "/kyp/drives", std::ios::binary | std::ios::trunc) << stateBytes; };
    Command noState = away;
    noState.before = nullptr;
    // A state home that is a file: nothing is read or written there.
    const std::string blocked = work + "/state-blocked";
    Touch(blocked);
    noState.env[2] = "XDG_STATE_HOME=" + blocked;
    const auto s = Interleaved(runs, {away, noState});
    Ratio("jump to a directory on another drive / the same without state", s[0], s[1], 1.05, s[0].code);
  }

  // Ten jumps through the shell function against ten direct runs, in one
  // shell each, with the function loaded in both; a third script, the same
  // loop without the jumps, is subtracted, so that only the jumps compare.
  if (Wanted("shells")) {
    const std::string share = KYP_SHARE_DIR;
    struct ShellScripts {
      std::string name;
      std::vector<std::string> argv;  // up to the script
      std::string load, loop, body, end;
    };
    const std::string ten = "1 2 3 4 5 6 7 8 9 10";
    const std::string home = "'" + tree + "'";
    const std::vector<ShellScripts> shells = {
        {"bash", {"/bin/bash", "--norc", "--noprofile", "-c"}, ". '" + share + "/kyp.sh'", "for i in " + ten + "; do ", "; cd " + home, "; done"},
        {"zsh", {"/bin/zsh", "-f", "-c"}, ". '" + share + "/kyp.sh'", "for i in " + ten + "; do ", "; cd " + home, "; done"},
        {"fish", {"/usr/bin/fish", "--no-config", "-c"}, "source '" + share + "/kyp.fish'", "for i in " + ten + "; ", "; cd " + home, "; end"},
    };
    for (const ShellScripts& sh : shells) {
      if (access(sh.argv[0].c_str(), X_OK) != 0) {
        Text("ten jumps through the " + sh.name + " function", "not measured (" + sh.argv[0] + " missing)", true);
        continue;
      }
      const auto script = [&](const std::string& command) {
        Command c{sh.argv, {drives, noOptions, state, "KYP_PROGRAM=" + kyp, "KYP_CD_FILE="}, tree, restore};
        c.argv.push_back(sh.load + "; cd " + home + "; " + sh.loop + command + sh.body + sh.end);
        return c;
      };
      const Command function = script("kyp zzuniq");
      const Command direct = script("KYP_CD_FILE='" + cdFile + "' \"$KYP_PROGRAM\" zzuniq");
      const Command none = script(":");
      // Where the function lands (not timed).
      Command check = script(":");
      check.argv.back() = sh.load + "; cd " + home + "; kyp zzuniq; printf %s \"$PWD\" > '" + work + "/pwd'";
      RunOnce(check);
      const bool landed = ReadFile(work + "/pwd") == tree + "/zzunique";
      const auto s = Interleaved(runs, {function, direct, none});
      Ratio("ten jumps through the " + sh.name + " function / ten direct runs", Minus(s[0], s[2]),
            Minus(s[1], s[2]), 1.3, landed ? s[0].code : 99);
    }
  }

  // A repeated jump to the same directory: the history comes out as the
  // file holds it, so nothing is written and no run waits for another.
  if (Wanted("repeated")) {
    restore();
    RunOnce(jump);
    WaitForSaves(database);
    struct stat before {};
    stat(database.c_str(), &before);
    const std::string bytesBefore = ReadFile(database);
    Command again = jump, quietAgain = quietJump;
    again.before = quietAgain.before = nullptr;
    const auto s = Interleaved(runs, {again, binTrue, floor, quietAgain});
    Ratio("repeated jump (nothing saved) / floor_jump", s[0], s[2], 1.15, s[0].code);
    Ratio("   repeated jump / /bin/true", s[0], s[1], 0, s[0].code);
    Ratio("repeated jump, HistorySize 0 / floor_jump", s[3], s[2], 1.10, s[3].code);
    Text("   repeated jump - floor_jump, medians",
         Format("%.0f us (HistorySize 0: %.0f us)", 1000 * (s[0].Median() - s[2].Median()),
                1000 * (s[3].Median() - s[2].Median())),
         true);
    const ExitFigures f = RunTraced(again);
    const ExitFigures floorFigures = RunTraced(floor);
    WaitForSaves(database);
    struct stat after {};
    stat(database.c_str(), &after);
    const bool sameInode = before.st_ino == after.st_ino;
    const bool sameBytes = bytesBefore == ReadFile(database);
    const long long handOff = static_cast<long long>(ReadFile(cdFile).size());
    char text[160];
    std::snprintf(text, sizeof text, "wrote %lld bytes (hand-off %lld), inode %s, bytes %s", f.writtenBytes,
                  handOff, sameInode ? "kept" : "NEW", sameBytes ? "equal" : "CHANGED");
    Text("repeated jump to the same directory", text, sameInode && f.writtenBytes <= handOff);
    std::snprintf(text, sizeof text, "%ld (goal 40; floor_jump %ld)", f.systemCalls, floorFigures.systemCalls);
    Text("   its system calls", text, f.systemCalls > 0 && f.systemCalls <= 40);
  }

  // Completion: the candidates of a fragment on a full database, as Tab in
  // the shell asks for them: a few, thousands, and none (which the search
  // shrinks until everything matches).
  if (Wanted("complete")) {
    const char* fragments[] = {"zz", "s", "qqqq"};
    std::vector<Command> commands;
    for (const char* fragment : fragments)
      commands.push_back({{kyp, "--complete", fragment}, {drives, noOptions, state}, tree, {}});
    commands.push_back(binTrue);
    const auto s = Interleaved(runs, commands);
    for (size_t i = 0; i < std::size(fragments); ++i)
      Ratio(std::string("--complete ") + fragments[i] + ", full database / /bin/true", s[i], s.back(), 1.5,
            s[i].code);
  }

  // The same jump while another process writes to the disk.
  if (Wanted("busy-disk")) {
    BusyDisk busy(work + "/dd-busy");
    const auto s = Interleaved(runs, {jump, binTrue});
    Ratio("busy disk (dd): jump p90 / /bin/true median" + waited, s[0].Quantile(0.9), s[1].Median(), 3,
          s[0].code);
    Text("   busy disk: jump median, p90, max",
         Format("%.2f ms, %.2f ms, %.2f ms", s[0].Median(), s[0].Quantile(0.9), s[0].Max()), true);
  }
  fs::remove(work + "/dd-busy");

  // A jump started in an unknown directory inside a folder of 100,000 files;
  // /u1 and /u3 against one listing of the folder, /u4 (which rescans the
  // whole drive) against a /create of the same drive from there.
  if (Wanted("unknown-start")) {
    const std::string unknown = big100k + "/unknown";
    fs::create_directories(unknown);
    std::vector<Command> commands;
    for (const char* method : {"/u1", "/u3", "/u4"}) commands.push_back({{kyp, method, "zzuniq"}, jumpEnv, unknown, restore});
    commands.push_back({{floorWalk, "-1", big100k}, {}, unknown, {}});
    commands.push_back({{floorWalk, tree}, {}, unknown, {}});
    commands.push_back({{kyp, "/create"}, {drives, noOptions, state}, unknown, restore});
    const auto s = Interleaved(std::max(5, runs / 2), commands);
    const char* names[] = {"/u1", "/u3"};
    for (int i = 0; i < 2; ++i)
      Ratio(std::string("in a folder of 100,000 files: jump ") + names[i] + " / one listing" + waited, s[i], s[3],
            1.5, s[i].code);
    Ratio("   jump /u4 / /create of the same drive" + waited, s[2], s[5], 1.1, s[2].code);
    Ratio("   /create of the drive / floor_walk of the drive", s[5], s[4], 0, s[5].code);
    Ratio("   floor: floor_walk of the drive / one listing", s[4], s[3], 0, 0);
    restore();
  }

  // A plain jump from inside a directory of 40,000 entries, and one below it.
  if (Wanted("big-folder")) {
    FillFolder(big40k, 40'000);
    Command inside = jump, below = jump;
    inside.cwd = big40k;
    below.cwd = big40k + "/below";
    const auto s = Interleaved(runs, {inside, below, {{floorWalk, "-1", big40k}, {}, big40k, {}}});
    Ratio("from inside a 40,000-entry directory: jump / one listing" + waited, s[0], s[2], 1.5, s[0].code);
    Ratio("   one level below it: jump / one listing" + waited, s[1], s[2], 1.5, s[1].code);
    fs::remove_all(big40k);
  }

  // A plain jump from a folder whose name needs an alias, beside 10,000
  // entries: the parent is read once.  When they all share the folder's
  // leading characters, all of their aliases are worked out.
  if (Wanted("long-name")) {
    const std::string big10k = tree + "/zzbig10k";
    FillFolder(big10k, 10'000);
    Command beside = jump, sharing = jump;
    beside.cwd = big10k + "/Tax Papers 2024";
    sharing.cwd = big10k + "/Holiday Photos 2024";
    const auto s = Interleaved(runs, {beside, sharing, {{floorWalk, "-1", big10k}, {}, big10k, {}}});
    Ratio("from a long-named folder beside 10,000 entries: jump / one listing" + waited, s[0], s[2], 1.2,
          s[0].code);
    Ratio("   beside 10,000 that share its leading characters / one listing" + waited, s[1], s[2], 0, s[1].code);
    fs::remove_all(big10k);
  }

  // A machine of 100,000 directories over twenty drives with files of their
  // own (the generated tree of the tests): a jump into the last file, which
  // reads every file and changes the main file's history, and the
  // completion of a fragment there.
  if (Wanted("own-files")) {
    const std::string machine = work + "/machine";
    std::vector<std::string> tops;
    std::string map = "KYP_DRIVES=c=" + machine;
    for (char d = 'd'; d <= 'w'; ++d) {
      tops.push_back(std::string("top-") + d);
      map += ";" + std::string(1, d) + "=" + machine + "/top-" + d + ",own";
    }
    const kyptest::GeneratedTree grown = kyptest::GrowGeneratedTree(machine, tops, 100'000);
    const std::string machineCd = work + "/cd-machine";
    const std::vector<std::string> env = {map, noOptions, state, "KYP_CD_FILE=" + machineCd};
    const Sample created = RunOnce({{kyp, "/create"}, env, machine, {}});
    const std::string mainDb = machine + "/kyp.idx";
    const std::string mainBytes = ReadFile(mainDb);
    const auto restoreMain = [&] {
      WaitForSaves(mainDb);
      std::ofstream(mainDb, std::ios::binary | std::ios::trunc) << mainBytes;
    };
    size_t k = grown.dirs.size() - 1;
    while (k > 0 && !grown.dirs[k].shortName) --k;
    const kyptest::GeneratedDir& target = grown.dirs[k];
    const Command ownJump{{kyp, target.name + "/e"}, env, machine, restoreMain};
    // Without the hand-off file: the jump's landing is read from it.
    const Command ownComplete{{kyp, "--complete", target.name + "/e"}, {map, noOptions, state}, machine, {}};
    // A window of thousands of entries from every own file, and one of
    // thousands from the one full file of the other figures.
    Command ownWindow{{kyp, "a"}, {map, noOptions, state}, machine, {}};
    Command fullWindow{{kyp, "s"}, {drives, noOptions, state}, tree, {}};
    ownWindow.firstFrame = fullWindow.firstFrame = true;
    const auto s = Interleaved(runs, {ownJump, binTrue, ownComplete, ownWindow, fullWindow});
    const bool landed = created.code == 0 && ReadFile(machineCd) == machine + "/" + target.path + "\n";
    Ratio("100,000 directories in 20 own files: jump / /bin/true" + waited, s[0], s[1], 2.0,
          landed ? s[0].code : 99);
    if (!landed)
      Text("   the jump", "/create exit " + std::to_string(created.code) + ", landed on " + ReadFile(machineCd), false);
    char text[96];
    std::snprintf(text, sizeof text, "%.2f ms median (goal 5 ms)", s[2].Median());
    Text("   --complete there", text, s[2].code == 0 && s[2].Median() <= 5.0);
    Ratio("a window's first frame over the 20 own files / over one full file", s[3], s[4], 1.2,
          s[3].code != 0 ? s[3].code : s[4].code);
    // After the last jump's own save process, whose temporary file would
    // come and go under the removal.
    WaitForSaves(mainDb);
    std::error_code ec;
    fs::remove_all(machine, ec);
  }

  // The scan of a real tree.
  const std::string dbDir = work + "/db";
  fs::create_directories(dbDir);
  const std::vector<std::string> scanEnv = {"KYP_DRIVES=c=" + dbDir + ";u=" + scanTree, "KYP=c:\\kyp.idx", state};
  const Command create{{kyp, "/create", "u"}, scanEnv, dbDir, {}};
  if (Wanted("scan")) {
    const auto s = Interleaved(std::max(5, runs / 3),
                               {create, {{floorWalk, scanTree}, {}, dbDir, {}},
                                {{"/usr/bin/find", scanTree, "-type", "d"}, {}, dbDir, {}}});
    std::error_code ec;
    const auto scanSize = fs::file_size(dbDir + "/kyp.idx", ec);
    std::printf("scan of %s: database %llu bytes\n", scanTree.c_str(),
                static_cast<unsigned long long>(ec ? 0 : scanSize));
    Ratio("/create " + scanTree + " / floor_walk", s[0], s[1], 1.1, s[0].code);
    Ratio("   /create " + scanTree + " / find -type d", s[0], s[2], 0, s[0].code);
  }

  // Peak memory.
  if (Wanted("memory")) {
    const long jumpPeak = RunTraced(jump).peakKiB;
    const long createPeak = RunTraced(create).peakKiB;
    const long truePeak = RunTraced(binTrue).peakKiB;
    char text[160];
    std::snprintf(text, sizeof text, "%ld KiB (goal 1536; /create %ld KiB, /bin/true %ld KiB)", jumpPeak,
                  createPeak, truePeak);
    Text("peak RSS (VmHWM) of a jump", text, jumpPeak > 0 && jumpPeak <= 1536);
  }

  PrintTable();
  WaitForSaves(database);
  std::error_code ec;
  fs::remove_all(work, ec);
  return ok ? 0 : 1;
}
