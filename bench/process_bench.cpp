// Whole-program figures: KYP against the tools a user would use instead,
// measured side by side in one run, median of repeated runs, peak memory.
//
//   process_bench KYP_BINARY [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Sample {
  double ms = 0;
  long maxRssKiB = 0;
  int code = -1;
};

// Runs argv with extra environment entries; stdout and stderr to /dev/null.
Sample RunOnce(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& cwd) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    bool replaced = false;
    for (const auto& x : env)
      if (kv.substr(0, kv.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) envs.push_back(kv);
  }
  envs.insert(envs.end(), env.begin(), env.end());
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
  double ms;
  long rss;
  int code;
};

// Alternates the two commands so both see the same machine state.
std::pair<Figures, Figures> SideBySide(int runs, const std::vector<std::string>& a,
                                       const std::vector<std::string>& aEnv,
                                       const std::vector<std::string>& b, const std::string& cwd,
                                       void (*beforeA)() = nullptr) {
  std::vector<double> ta, tb;
  long ra = 0, rb = 0;
  int ca = 0, cb = 0;
  for (int i = 0; i < runs; ++i) {
    if (beforeA) beforeA();
    Sample sa = RunOnce(a, aEnv, cwd);
    Sample sb = RunOnce(b, {}, cwd);
    ta.push_back(sa.ms);
    tb.push_back(sb.ms);
    ra = std::max(ra, sa.maxRssKiB);
    rb = std::max(rb, sb.maxRssKiB);
    ca = sa.code;
    cb = sb.code;
  }
  return {{Median(ta), ra, ca}, {Median(tb), rb, cb}};
}

// A tree whose scan fills the database to within 1 KiB of its limit, with
// one directory of a unique name.
std::string MakeFullTree(const std::string& root) {
  fs::create_directories(root + "/zzunique");
  size_t used = 6 + 12;  // root record, zzunique
  for (int top = 0; used < 65503 - 1024 + 24; ++top) {
    char name[16];
    std::snprintf(name, sizeof name, "top%05d", top);
    fs::create_directories(root + "/" + name);
    used += 12;
    for (int sub = 0; sub < 100 && used + 12 < 65503 - 1024 + 24; ++sub) {
      char subName[16];
      std::snprintf(subName, sizeof subName, "sub%05d", sub);
      fs::create_directories(root + "/" + name + "/" + subName);
      used += 12;
    }
  }
  return root;
}

std::string gDatabase;
std::vector<unsigned char> gDatabaseBytes;
// Each jump rewrites the history; start every run from the same file.
void RestoreDatabase() {
  FILE* f = std::fopen(gDatabase.c_str(), "wb");
  if (!f) return;
  std::fwrite(gDatabaseBytes.data(), 1, gDatabaseBytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process_bench KYP_BINARY [runs]\n");
    return 2;
  }
  std::string kyp = fs::absolute(argv[1]).string();
  int runs = argc > 2 ? std::atoi(argv[2]) : 31;
  char tmpl[] = "/tmp/kyp-bench-XXXXXX";
  std::string work = mkdtemp(tmpl);
  std::string tree = MakeFullTree(work + "/tree");
  std::string drives = "KYP_DRIVES=c=" + tree;
  gDatabase = tree + "/kyp.idx";

  Sample scan = RunOnce({kyp, "/create"}, {drives}, tree);
  struct stat st{};
  stat(gDatabase.c_str(), &st);
  std::printf("database: %lld bytes (limit 65503), scan exit code %d\n",
              static_cast<long long>(st.st_size), scan.code);
  {
    FILE* f = std::fopen(gDatabase.c_str(), "rb");
    int c;
    while (f && (c = std::fgetc(f)) != EOF) gDatabaseBytes.push_back(static_cast<unsigned char>(c));
    if (f) std::fclose(f);
  }

  std::string cdFile = "KYP_CD_FILE=" + work + "/cd";
  auto [jump, floor] = SideBySide(runs, {kyp, "zzuniq"}, {drives, cdFile}, {"/bin/true"}, tree,
                                  RestoreDatabase);

  std::string share = "/usr/share";
  std::string shareDrives = "KYP_DRIVES=c=" + work + "/db;u=" + share;
  fs::create_directories(work + "/db");
  auto [create, find] = SideBySide(std::max(5, runs / 4), {kyp, "/create", "u"},
                                   {shareDrives, "KYP=c:\\kyp.idx"},
                                   {"/bin/sh", "-c", "find /usr/share -type d > /dev/null"},
                                   work + "/db");

  std::printf("\n%-44s %10s %10s %8s\n", "measure (median of runs)", "KYP", "other", "ratio");
  std::printf("%-44s %8.3fms %8.3fms %8.2f   (exit %d)\n", "1. kyp FRAGMENT, full db  vs /bin/true",
              jump.ms, floor.ms, jump.ms / floor.ms, jump.code);
  std::printf("%-44s %8.2fms %8.2fms %8.2f   (exit %d)\n",
              "2. kyp /create /usr/share vs find -type d", create.ms, find.ms,
              create.ms / find.ms, create.code);
  std::printf("%-44s %8.0fKiB %7.0fKiB\n", "4. peak RSS: jump / create", double(jump.rss),
              double(create.rss));
  fs::remove_all(work);
  return 0;
}
