// Hostile input to the real program: each case ends in time with a clear
// message and leaves the database as it was (or, for a scan, whole).
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::ChildProcess;
using kyptest::TempDir;

constexpr int kDeadlineMs = 20000;

struct Outcome {
  int code = -1;
  std::string out, err, cd;
};

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"pool/s3q/inner", "docs"});
    env_ = {{"KYP_DRIVES", "c=" + root_.path()}, {"HOME", root_.path()}};
    Outcome r = Run({"/create"});
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
    before_ = kyptest::ReadBytes(Db());
  }
  std::string Db() const { return root_ / "kyp.idx"; }

  // The real program with a deadline: a run that does not end fails.
  // launcher: a program and its arguments that start kyp (its path follows
  // them, then args).
  Outcome Run(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extra = {}, const std::string& cwd = "",
              const std::vector<std::string>& launcher = {}) {
    auto env = env_;
    const std::string cd = scratch_ / "cd";
    fs::remove(cd);
    env["KYP_CD_FILE"] = cd;
    for (const auto& [k, v] : extra) env[k] = v;
    std::string binary = KYP_BINARY;
    std::vector<std::string> argv = args;
    if (!launcher.empty()) {
      binary = launcher[0];
      argv.assign(launcher.begin() + 1, launcher.end());
      argv.push_back(KYP_BINARY);
      argv.insert(argv.end(), args.begin(), args.end());
    }
    ChildProcess p(binary, argv, env, cwd.empty() ? root_.path() : cwd, scratch_ / "run");
    Outcome o;
    EXPECT_TRUE(p.Started());
    if (!p.Wait(kDeadlineMs)) {
      ADD_FAILURE() << "kyp does not end: " << (args.empty() ? "" : args[0]);
      p.Kill();
      return o;
    }
    o.code = p.Code();
    o.out = p.Out();
    o.err = p.Err();
    o.cd = kyptest::ReadFile(cd);
    return o;
  }
  void ExpectDatabaseUnchanged(const std::string& what) {
    EXPECT_EQ(kyptest::ReadBytes(Db()), before_) << what;
  }
  // A run that succeeded may have moved the history, nothing else.
  void ExpectDirectoriesUnchanged(const std::string& what) {
    const auto now = kyptest::InspectDatabase(kyptest::ReadBytes(Db()));
    EXPECT_EQ(now.error, "") << what;
    EXPECT_EQ(now.paths, kyptest::InspectDatabase(before_).paths) << what;
  }

  TempDir root_;
  TempDir scratch_;
  std::map<std::string, std::string> env_;
  std::vector<unsigned char> before_;
};

// Over-long texts: cut where they are read, reported in one line each.
TEST_F(BadInput, OverlongTextsAreCut) {
  const std::string opening = "KYP: error opening ";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int code;
    std::string outStart;
  };
  const std::vector<Case> cases = {
      {"command line of 300 characters", {"/s0", std::string(300, 'q')}, {}, 3,
       "KYP: directory not found: "},
      {"KYP of 300 characters", {"s3q"}, {{"KYP", std::string(300, 'x')}}, 9,
       opening + std::string(255, 'x') + ";\n"},
      {"KYP_color of 600 characters", {"s3q"}, {{"KYP_color", std::string(600, '1')}}, 0, ""},
      {"KYP_DRIVES with an entry of 5000 characters", {"s3q"},
       {{"KYP_DRIVES", "c=" + root_.path() + ";" + std::string(5000, 'y')}}, 0, ""},
  };
  for (const Case& c : cases) {
    Outcome r = Run(c.args, c.env);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << c.what;
    // One message line: "KYP: " and a text that names at most two paths.
    for (size_t start = 0, nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
      EXPECT_LE(nl - start, 5u + 40u + 2 * 255u) << c.what;
    for (size_t start = 0, nl; (nl = r.err.find('\n', start)) != std::string::npos; start = nl + 1)
      EXPECT_LE(nl - start, 200u) << c.what << ": stderr line too long";
    if (c.code == 0) {
      EXPECT_EQ(r.cd, root_ / "pool/s3q\n") << c.what;
    }
    // A search records the directory it leaves in the history, nothing else.
    ExpectDirectoriesUnchanged(c.what);
  }
}

// Trees a scan must survive: odd names, depth beyond DOS paths, link loops,
// unreadable directories.
TEST_F(BadInput, HostileTreesScanWhole) {
  const std::string base = root_ / "hostile";
  fs::create_directories(base);
  fs::create_directory(base + "/\xff\xfe-not-utf8");
  fs::create_directory(base + "/caf\xc3\xa9");
  fs::create_directory(base + "/half\xc3");
  std::string deep = base;
  for (int i = 0; i < 40; ++i) {
    deep += "/deep" + std::to_string(i) + "xx";
    fs::create_directory(deep);
  }
  fs::create_directories(base + "/loop/inner");
  fs::create_directory_symlink("..", base + "/loop/inner/up");
  fs::create_directory_symlink(base + "/loop", base + "/loop/again");
  fs::create_directory_symlink(base + "/ping", base + "/pong");
  fs::create_directory_symlink(base + "/pong", base + "/ping");
  fs::create_directories(base + "/locked/hidden");
  chmod((base + "/locked").c_str(), 0);

  for (const std::vector<std::string>& scan : {std::vector<std::string>{"/create"},
                                               {"/qscan"}, {"/rescan"}}) {
    Outcome r = Run(scan);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << scan[0] << ": " << r.out << r.err;
    const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(Db()));
    EXPECT_EQ(view.error, "") << scan[0];
    for (const auto& path : view.paths) EXPECT_LE(path.size(), 255u) << path;
    // The readable part of the tree is there.
    if (scan[0] != "/qscan") {
      EXPECT_NE(std::find(view.paths.begin(), view.paths.end(), "c:\\hostile\\loop\\inner"),
                view.paths.end());
    }
  }
  // The name that is not UTF-8 is reached under its alias.
  Outcome r = Run({"/e", kyptest::DosNameOf("half\xc3")});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(r.cd, base + "/half\xc3\n");
  // The deep chain is recorded as far as a DOS path reaches; md one level
  // below that fails with the whole path, database unchanged.
  before_ = kyptest::ReadBytes(Db());
  std::string deepest;
  for (const auto& path : kyptest::InspectDatabase(before_).paths)
    if (path.starts_with("c:\\hostile\\deep0xx") && path.size() > deepest.size()) deepest = path;
  ASSERT_GE(deepest.size(), 255u - 9);
  std::string deepestHost = root_.path() + "/" + deepest.substr(3);
  std::replace(deepestHost.begin(), deepestHost.end(), '\\', '/');
  r = Run({"md", "abcdefghijkl"}, {}, deepestHost);
  EXPECT_EQ(r.code, kyp::ExitCode::kCannotCreate) << r.out;
  EXPECT_EQ(r.out, "KYP: unable to create directory " + deepest + "\\abcdefghijkl\n");
  EXPECT_FALSE(fs::exists(deepestHost + "/abcdefghijkl"));
  ExpectDatabaseUnchanged("md too deep");
  chmod((base + "/locked").c_str(), 0755);
}

// Directories created and removed while scans walk the drive.
TEST_F(BadInput, DirectoriesVanishingDuringAScan) {
  for (int i = 0; i < 30; ++i) kyptest::MakeTree(root_.path(), {"churn/a" + std::to_string(i) + "/b/c"});
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (int round = 0; !stop; ++round) {
      for (int i = 0; i < 30; ++i) {
        std::error_code ec;
        const std::string dir = root_ / ("churn/a" + std::to_string(i));
        if (round % 2)
          fs::create_directories(dir + "/b/c", ec);
        else
          fs::remove_all(dir, ec);
      }
    }
  });
  int scans = 0;
  for (int i = 0; i < 15; ++i, ++scans) {
    Outcome r = Run({i % 2 ? "/qscan" : "/create"});
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
    EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(Db())), "") << "scan " << i;
  }
  stop = true;
  churn.join();
  EXPECT_EQ(scans, 15);
}

// kyp.idx that is no regular file: reported at once, never waited on, never
// replaced.
TEST_F(BadInput, DatabaseThatIsNoRegularFile) {
  fs::create_directory(root_ / "dbdir");
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0644), 0);
  fs::create_symlink(root_ / "fifo", root_ / "fifolink");
  fs::create_symlink("/dev/zero", root_ / "zero");
  fs::create_symlink("/dev/null", root_ / "null");
  struct Case {
    const char* name;
    fs::file_type type;
  };
  for (const Case& c : {Case{"dbdir", fs::file_type::directory}, Case{"fifo", fs::file_type::fifo},
                        Case{"fifolink", fs::file_type::fifo},
                        Case{"zero", fs::file_type::character},
                        Case{"null", fs::file_type::character}}) {
    const std::string kyp = std::string("c:\\") + c.name;
    Outcome r = Run({"s3q"}, {{"KYP", kyp}});
    EXPECT_EQ(r.code, kyp::ExitCode::kCannotOpen) << c.name << ": " << r.out;
    EXPECT_EQ(r.out, "KYP: error opening " + kyp +
                         ";\nto create database enter kyp /create; kyp /? for help.\n");
    for (const char* scan : {"/create", "/add"}) {
      r = Run({scan}, {{"KYP", kyp}});
      EXPECT_NE(r.code, kyp::ExitCode::kSuccess) << c.name << " " << scan;
      EXPECT_NE(r.out.find("KYP: "), std::string::npos) << c.name << " " << scan;
    }
    EXPECT_EQ(fs::status(root_ / c.name).type(), c.type) << c.name << " was replaced";
  }
  ExpectDatabaseUnchanged("other files named");
}

TEST_F(BadInput, OversizedDatabaseIsCorrupted) {
  std::vector<unsigned char> big = before_;
  big.resize(70000, 0);
  kyptest::WriteBytes(Db(), big);
  Outcome r = Run({"s3q"});
  EXPECT_EQ(r.code, kyp::ExitCode::kCorrupted);
  EXPECT_EQ(r.out, "KYP: c:\\kyp.idx is corrupted; to correct call kyp /scan or kyp /qscan.\n");
  EXPECT_EQ(kyptest::ReadBytes(Db()), big);
}

// A hand-off that cannot be written leaves the shell where it was: the run
// says why and fails, and the jump it did not make is not in the history.
TEST_F(BadInput, UnwritableHandOffFile) {
  struct Case {
    std::string what, file;
    std::vector<std::string> launcher;
  };
  const std::vector<Case> cases = {
      {"a missing folder", root_ / "no/such/dir/cd", {}},
      {"a full disk", "/dev/full", {}},
      {"no descriptor left", scratch_ / "cd", {"/bin/sh", "-c", "ulimit -n 5 && exec \"$0\" \"$@\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (kyptest::kSanitized && !c.launcher.empty()) continue;  // five descriptors are too few for them
    Outcome r = Run({"s3q"}, {{"KYP_CD_FILE", c.file}}, "", c.launcher);
    EXPECT_EQ(r.code, kyp::ExitCode::kNotFound) << r.out << r.err;
    EXPECT_NE(r.err.find("kyp: cannot write the directory to " + c.file + ": "), std::string::npos) << r.err;
    ExpectDatabaseUnchanged(c.what);
  }
}

// A host call that cannot reach its text is an ordinary run.
TEST_F(BadInput, HostCallThatCannotReachItsText) {
  const std::string file = scratch_ / "host";
  kyptest::WriteFile(file, "\x03KY");  // shorter than its length byte says
  const int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const int closed = 200;
  ASSERT_LT(fcntl(closed, F_GETFD), 0);
  struct Case {
    const char* what;
    uint32_t address;
  };
  for (const Case& c : {Case{"closed descriptor", static_cast<uint32_t>(closed) << 16},
                        Case{"short file", static_cast<uint32_t>(fd) << 16},
                        Case{"offset beyond the end", (static_cast<uint32_t>(fd) << 16) | 0xFFF0},
                        Case{"descriptor 0xFFFF", 0xFFFF0000u}}) {
    Outcome r = Run({"/x", std::to_string(c.address), "s3q"});
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(r.cd, root_ / "pool/s3q\n") << c.what;
    EXPECT_EQ(kyptest::ReadFile(file), "\x03KY") << c.what;
  }
  ::close(fd);
}

// Without HOME, a user id that /etc/passwd does not know has "/" as its home:
// the program never asks the name service (a static program cannot load it).
TEST_F(BadInput, NoHomeAndAUserIdWithoutPasswdEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take a user id without a passwd entry";
  const std::string passwd = kyptest::ReadFile("/etc/passwd");
  unsigned uid = 54321;
  while (passwd.find(":" + std::to_string(uid) + ":") != std::string::npos) ++uid;
  const std::string out = scratch_ / "stranger.out";
  const std::string err = scratch_ / "stranger.err";
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(outFd, 0);
  ASSERT_GE(errFd, 0);
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  const std::string cwd = root_ / "docs";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(cwd.c_str()) != 0 ||
        setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
      _exit(120);
    char arg0[] = "kyp", arg1[] = "/00";
    char* argv[] = {arg0, arg1, nullptr};
    char path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path, nullptr};
    execve(KYP_BINARY, argv, envp);
    _exit(121);
  }
  ::close(outFd);
  ::close(errFd);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << kyptest::ReadFile(err);
  // The home is "/", so drive C: is the whole host.
  std::string dos = "c:" + cwd + "\n";
  for (char& ch : dos) ch = ch == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(kyptest::ReadFile(out), dos);
}

// The home directory never comes from the name service.
TEST(StaticProgram, AsksNoNameService) {
  const std::vector<unsigned char> bytes = kyptest::ReadBytes(KYP_BINARY);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ASSERT_FALSE(text.empty());
  for (const char* call : {"getpwuid", "getpwnam"}) EXPECT_EQ(text.find(call), std::string_view::npos) << call;
}

}  // namespace
