// Whole-program figures: KYP against the tools a user would use instead,
// measured side by side in one run, median of repeated runs, peak memory.
//
//   process_bench KYP_BINARY [runs] [tree]
//
// tree is a real directory tree for the scan comparison (default
// /usr/share); it must fit the database, or the figure is meaningless.
#include <fcntl.h>
#include <spawn.h>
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
#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "common/settings_block.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kDatabaseLimit = 65503;

struct Sample {
  double ms = 0;
  long maxRssKiB = 0;
  int code = -1;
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

// Runs argv with extra environment entries; stdin, stdout and stderr on
// /dev/null, in a new session so that no run can reach the terminal.
Sample RunOnce(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& cwd) {
  std::vector<std::string> envs = Environment(env);
  std::vector<char*> envp, args;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = argv;
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
  Sample s;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &fa, &at, args.data(), envp.data()) == 0) {
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    auto t1 = std::chrono::steady_clock::now();
    s.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    s.maxRssKiB = ru.ru_maxrss;
    s.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  return s;
}

// The peak resident set of the program itself. The rusage figure of a
// spawned child also counts the pages of the process that spawned it, so the
// child is stopped at its exit and its own high-water mark read. Not timed.
long PeakRssKiB(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& cwd, void (*before)() = nullptr) {
  if (before) before();
  std::vector<std::string> envs = Environment(env), a = argv;
  std::vector<char*> envp, args;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setsid();
    if (chdir(cwd.c_str()) != 0) _exit(127);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  long peak = -1;
  int status = 0;
  bool first = true;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal = 0;
    if (first) {  // the stop after exec
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
      first = false;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  return peak;
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

struct Figures {
  double ms = 0;
  long rssKiB = 0;
  int code = 0;  // the first exit code that differed from 0, else 0
};

Figures Summarise(const std::vector<Sample>& samples) {
  std::vector<double> t;
  std::vector<long> r;
  Figures f;
  for (const Sample& s : samples) {
    t.push_back(s.ms);
    r.push_back(s.maxRssKiB);
    if (f.code == 0) f.code = s.code;
  }
  f.ms = Median(t);
  f.rssKiB = Median(r);
  return f;
}

// Alternates the two commands so both see the same machine state; a few
// unmeasured rounds first warm the page cache for both.
std::pair<Figures, Figures> SideBySide(int runs, const std::vector<std::string>& a,
                                       const std::vector<std::string>& aEnv,
                                       const std::vector<std::string>& b, const std::string& cwd,
                                       void (*beforeA)() = nullptr) {
  std::vector<Sample> sa, sb;
  for (int i = -2; i < runs; ++i) {
    if (beforeA) beforeA();
    Sample x = RunOnce(a, aEnv, cwd);
    Sample y = RunOnce(b, {}, cwd);
    if (i < 0) continue;
    sa.push_back(x);
    sb.push_back(y);
  }
  return {Summarise(sa), Summarise(sb)};
}

// A tree whose scan fills the database to within 1 KiB of its limit, with
// one directory of a unique name. Every record of a directory with an
// 8-character name takes 12 bytes.
void MakeFullTree(const std::string& root) {
  fs::create_directories(root + "/zzunique");
  const size_t goal = kDatabaseLimit - 1024 + 24;
  size_t used = 6 + 12;  // root record, zzunique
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string gDatabase;
std::string gDatabaseBytes;
// Each jump rewrites the history; start every run from the same file.
void RestoreDatabase() {
  std::ofstream out(gDatabase, std::ios::binary | std::ios::trunc);
  out << gDatabaseBytes;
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

void Row(const char* what, double a, double b, const char* unit, double target, int code) {
  double ratio = b > 0 ? a / b : 0;
  std::printf("%-46s %9.2f%s %9.2f%s %7.2f  %-6s exit %d\n", what, a, unit, b, unit, ratio,
              ratio <= target ? "met" : "MISSED", code);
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
  char tmpl[] = "/tmp/kyp-bench-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string work = made;
  const std::string tree = work + "/tree";
  MakeFullTree(tree);
  const std::string drives = "KYP_DRIVES=c=" + tree;
  // Keep the user's own KYP settings and state out of every run.
  const std::string noOptions = "KYP=";
  const std::string state = "XDG_STATE_HOME=" + work + "/state";
  gDatabase = tree + "/kyp.idx";

  Sample scan = RunOnce({kyp, "/create"}, {drives, noOptions, state}, tree);
  gDatabaseBytes = ReadFile(gDatabase);
  std::printf("full database: %zu bytes (limit %zu, within 1 KiB: %s), scan exit %d\n",
              gDatabaseBytes.size(), kDatabaseLimit,
              gDatabaseBytes.size() + 1024 >= kDatabaseLimit ? "yes" : "NO", scan.code);

  const std::string cdFile = work + "/cd";
  auto [jump, floor] = SideBySide(runs, {kyp, "zzuniq"}, {drives, noOptions, state, "KYP_CD_FILE=" + cdFile},
                                  {"/bin/true"}, tree, RestoreDatabase);
  const std::string handedOff = ReadFile(cdFile);
  const long jumpPeak = PeakRssKiB({kyp, "zzuniq"}, {drives, noOptions, state, "KYP_CD_FILE=" + cdFile},
                                   tree, RestoreDatabase);
  const long truePeak = PeakRssKiB({"/bin/true"}, {}, tree);
  const std::string quiet = WithoutHistory(kyp, work);
  Figures quietJump, quietFloor;
  if (!quiet.empty()) {
    std::tie(quietJump, quietFloor) =
        SideBySide(runs, {quiet, "zzuniq"}, {drives, noOptions, state, "KYP_CD_FILE=" + cdFile},
                   {"/bin/true"}, tree, RestoreDatabase);
  }
  const bool jumped = handedOff == tree + "/zzunique\n";

  const std::string dbDir = work + "/db";
  fs::create_directories(dbDir);
  const std::string shareDrives = "KYP_DRIVES=c=" + dbDir + ";u=" + scanTree;
  auto [create, find] = SideBySide(std::max(5, runs / 3), {kyp, "/create", "u"},
                                   {shareDrives, "KYP=c:\\kyp.idx", state},
                                   {"/usr/bin/find", scanTree, "-type", "d"}, dbDir);
  const long createPeak = PeakRssKiB({kyp, "/create", "u"}, {shareDrives, "KYP=c:\\kyp.idx", state}, dbDir);
  const long findPeak = PeakRssKiB({"/usr/bin/find", scanTree, "-type", "d"}, {}, dbDir);
  std::error_code ec;
  const auto scanSize = fs::file_size(dbDir + "/kyp.idx", ec);

  std::printf("jump hand-off: %s\n", jumped ? "to zzunique, as expected" : "WRONG");
  std::printf("scan of %s: database %llu bytes\n", scanTree.c_str(),
              static_cast<unsigned long long>(ec ? 0 : scanSize));
  std::printf("\n%-46s %11s %11s %7s  %-6s (target)\n", "measure (median of runs)", "KYP", "other",
              "ratio", "");
  Row("1. kyp FRAGMENT, full database / /bin/true", jump.ms, floor.ms, "ms", 1.3, jump.code);
  if (!quiet.empty())
    Row("   the same jump, HistorySize 0 (nothing saved)", quietJump.ms, quietFloor.ms, "ms", 1.3,
        quietJump.code);
  Row("2. kyp /create TREE / find TREE -type d", create.ms, find.ms, "ms", 0.7, create.code);
  std::printf("%-46s %8ldKiB %8ldKiB          %-6s (1 at most 2048 KiB)\n",
              "4. peak RSS (VmHWM): 1. jump, 2. create", jumpPeak, createPeak,
              jumpPeak > 0 && jumpPeak <= 2048 ? "met" : "MISSED");
  std::printf("%-46s %8ldKiB %8ldKiB\n", "   peak RSS (VmHWM): /bin/true, find", truePeak, findPeak);
  std::printf("%-46s %8ldKiB %8ldKiB\n", "   ru_maxrss (counts the spawner): 1., 2.", jump.rssKiB,
              create.rssKiB);
  fs::remove_all(work);
  return jumped && jump.code == 0 && create.code == 0 ? 0 : 1;
}
