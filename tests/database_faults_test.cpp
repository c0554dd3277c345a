// Saves that fail or are cut short: a full disk, a directory that takes no
// new file, a file size limit, too little memory, a kill before any system
// call of a run, other runs at once.  Afterwards the file is the old or the
// new database byte for byte (or, before the first save, no file at all),
// and a later run loads it.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kyptest::ChildProcess;
using kyptest::TempDir;

using kyptest::kSanitized;

// A tmpfs of its own where the machine lets this process mount one.
class Tmpfs {
 public:
  Tmpfs(std::string where, const std::string& options) : where_(std::move(where)) {
    fs::create_directories(where_);
    mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~Tmpfs() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

// Fills a file system up to its last byte.
void FillUp(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
}

struct Operation {
  std::string what;
  std::vector<std::string> args;
  std::string cwd;      // below the root of drive c:
  std::string madeDir;  // made by the operation; removed to undo it
  bool fromNothing;     // runs where no database exists yet
};

enum class Fault {
  kKillAtEachCall,      // SIGKILL before each system call in turn
  kFileSizeLimit,       // ulimit -f
  kAddressSpaceLimits,  // prlimit --as, over a range of sizes
  kFullDisk,            // the database on a tmpfs without a free byte
  kFullDiskNoNewFile,   // ... and without a free inode: no temporary file
};

struct FaultCase {
  const char* what;
  Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }
void PrintTo(const Operation& op, std::ostream* os) { *os << op.what; }

class SaveFaults : public ::testing::TestWithParam<std::tuple<FaultCase, Operation>> {
 protected:
  void SetUp() override {
    // Enough directories that the database passes a few pages.
    for (int i = 0; i < 150; ++i) fs::create_directories(root_ / ("bulk/directory" + std::to_string(i)));
    kyptest::MakeTree(root_.path(), {"work/a", "proj/xq", "proj/other"});
    env_ = {{"KYP_DRIVES", "c=" + root_.path() + ";d=" + dbDrive_.path()},
            {"KYP", "d:\\kyp.idx"},
            {"HOME", root_.path()}};
    auto r = Run({}, {"/create", "c"});
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
    old_ = kyptest::ReadBytes(Db());
    // A later /create has more to write than the file holds now.
    for (int i = 0; i < 150; ++i) fs::create_directories(root_ / ("grown/directory" + std::to_string(i)));
  }

  std::string Db() const { return dbDrive_ / "kyp.idx"; }

  // kyp with args, started through a wrapper (prlimit, strace) when given.
  kyptest::ProgramResult Run(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                             const std::string& cwd = "", const char* binary = KYP_BINARY) {
    std::vector<std::string> all = wrapper;
    all.push_back(binary);
    all.insert(all.end(), args.begin(), args.end());
    const std::string program = all.front();
    all.erase(all.begin());
    auto env = env_;
    // LeakSanitizer cannot work under ptrace.
    if (kSanitized && program.ends_with("strace")) env["ASAN_OPTIONS"] = "detect_leaks=0";
    return kyptest::RunProgram(program, all, env, Dir(cwd));
  }

  // A directory below the root of c:, or an absolute one.
  std::string Dir(const std::string& below) const {
    return below.empty() ? root_.path() : below[0] == '/' ? below : root_ / below;
  }

  // The state before the operation: the old database (or none), no
  // leftovers beside it, the operation's directory not there.
  void Restore(const Operation& op) {
    for (const auto& e : fs::directory_iterator(dbDrive_.path()))
      if (e.path().filename().string().rfind("fill", 0) != 0) fs::remove_all(e.path());
    if (!op.fromNothing) kyptest::WriteBytes(Db(), old_);
    if (!op.madeDir.empty()) fs::remove_all(root_ / op.madeDir);
  }

  // What the operation writes when nothing goes wrong.
  Bytes NewDatabase(const Operation& op) {
    Restore(op);
    auto r = Run({}, op.args, op.cwd);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << op.what << ": " << r.out << r.err;
    Bytes result = kyptest::ReadBytes(Db());
    EXPECT_NE(result, op.fromNothing ? Bytes{} : old_) << op.what << " changes nothing";
    EXPECT_EQ(kyptest::CheckDatabase(result), "") << op.what;
    return result;
  }

  // The old database (none for an operation from nothing) or, when fresh
  // is given, that new one.  After a failed run: no leftover beside it, and
  // a later run loads it.
  void ExpectWhole(const Operation& op, const Bytes* fresh, const std::string& when, bool failed) {
    if (!fs::exists(Db())) {
      EXPECT_TRUE(op.fromNothing) << when << ": the database is gone";
    } else {
      const Bytes now = kyptest::ReadBytes(Db());
      EXPECT_TRUE((fresh && now == *fresh) || (!op.fromNothing && now == old_))
          << when << ": the file is not " << (fresh ? "the old or the new" : "the old") << " database ("
          << now.size() << " bytes)";
    }
    if (!failed) return;
    for (const auto& e : fs::directory_iterator(dbDrive_.path())) {
      const std::string name = e.path().filename();
      EXPECT_TRUE(name == "kyp.idx" || name.rfind("fill", 0) == 0) << when << ": " << name << " left behind";
    }
    // Started where the database knows no directory, it changes nothing.
    auto r = Run({}, {"/u0", "/s0", "qqzzqq"}, dbDrive_.path());
    EXPECT_EQ(r.code, fs::exists(Db()) ? kyp::ExitCode::kNotFound : kyp::ExitCode::kCannotOpen) << when << ": a later run gets " << r.out;
  }

  // Calls of each system call in a run that nothing disturbs.
  std::map<std::string, int> SystemCalls(const Operation& op) {
    Restore(op);
    const std::string counts = scratch_ / "counts";
    auto r = Run({"/usr/bin/strace", "-f", "-c", "-o", counts}, op.args, op.cwd);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << op.what << ": " << r.out << r.err;
    std::map<std::string, int> calls;
    std::istringstream in(kyptest::ReadFile(counts));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w.size() < 5 || w.back() == "total" || w.back() == "syscall") continue;
      if (w[3].find_first_not_of("0123456789") == std::string::npos) calls[w.back()] = std::stoi(w[3]);
    }
    return calls;
  }

  // The last calls of each kind belong to the save at the end of a run;
  // of a scan's thousands of directory reads a sample is enough.
  static bool Sampled(int n, int count) { return n <= 4 || n > count - 12 || n % std::max(1, count / 8) == 0; }

  void RunCase(const FaultCase& c, const Operation& op) {
    const std::string what = std::string(c.what) + ", " + op.what;
    const Bytes fresh = NewDatabase(op);
    switch (c.fault) {
      case Fault::kKillAtEachCall: {
        if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
        int kills = 0;
        for (const auto& [call, count] : SystemCalls(op)) {
          for (int n = 1; n <= count; ++n) {
            if (!Sampled(n, count)) continue;
            Restore(op);
            const std::string inject = "inject=" + call + ":signal=KILL:when=" + std::to_string(n);
            auto r = Run({"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", inject}, op.args, op.cwd);
            kills += r.signal == SIGKILL;
            ExpectWhole(op, &fresh, what + ", killed at " + call + " #" + std::to_string(n), false);
            if (HasFailure()) return;
          }
        }
        EXPECT_GT(kills, 20) << what;
        break;
      }
      case Fault::kFileSizeLimit: {
        Restore(op);
        auto r = Run({"/usr/bin/prlimit", "--fsize=1024"}, op.args, op.cwd);
        EXPECT_EQ(r.code, kyp::ExitCode::kCannotWrite) << what << ": " << r.out << r.err;
        EXPECT_NE(r.out.find("KYP: error writing KYP database\n"), std::string::npos) << what << ": " << r.out;
        // A failed run hands the start directory back to the shell.
        EXPECT_EQ(r.cdFile, Dir(op.cwd) + "\n") << what;
        ExpectWhole(op, nullptr, what, true);
        break;
      }
      case Fault::kAddressSpaceLimits: {
        if (kSanitized) GTEST_SKIP() << "the sanitizers need a vast address space";
        // Below some size kyp cannot even be started (the kernel, the
        // loader or the C library gives up before any of its code); from the
        // first size at which it speaks, every run must end with a code and
        // leave a whole file, in the static build and in one on the shared
        // run-time libraries, whose initializers before main need more.
        for (const char* binary : {KYP_BINARY, KYP_SHARED_RUNTIME_BINARY}) {
          bool started = false;
          int reports = 0, fine = 0;
          for (int kib = 1024; kib <= 16384 && (kib <= 4096 || fine < 8); kib += 32) {
            Restore(op);
            auto r = Run({"/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024)}, op.args, op.cwd, binary);
            // The loader and the C library give up with 127 (a static
            // one may fault in its own start-up, without a word); anything
            // else is kyp's own code at work.
            const bool beforeKyp = r.code == 127 || (r.signal == SIGSEGV && r.out.empty() && r.err.empty());
            started = started || !beforeKyp;
            if (!started) continue;
            const std::string at = what + " at " + std::to_string(kib) + " KiB, " + binary;
            EXPECT_EQ(r.signal, 0) << at << ": " << r.out << r.err;
            fine = r.code == 0 ? fine + 1 : 0;
            if (r.code != 0) {
              ++reports;
              EXPECT_EQ(r.code, 203) << at << ": " << r.out << r.err;
              EXPECT_NE(r.out.find("KYP: error 203"), std::string::npos) << at;
            }
            ExpectWhole(op, &fresh, at, true);
            if (HasFailure()) return;
          }
          EXPECT_TRUE(started) << what << ", " << binary;
          EXPECT_GT(reports, 0) << what << ", " << binary << ": no size was too small";
        }
        break;
      }
      case Fault::kFullDisk:
      case Fault::kFullDiskNoNewFile: {
        // Room for the database and the filler only (root, kyp.idx, fill).
        const bool noInode = c.fault == Fault::kFullDiskNoNewFile;
        Tmpfs disk(dbDrive_.path(), noInode ? "size=64k,nr_inodes=3" : "size=64k");
        if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        Restore(op);
        if (noInode && op.fromNothing) kyptest::WriteFile(dbDrive_ / "fill-inode", "");
        FillUp(dbDrive_ / "fill");
        auto r = Run({}, op.args, op.cwd);
        if (noInode) {
          // Nothing can be saved safely: the change is dropped, as in a
          // read-only run.
          EXPECT_EQ(r.code, kyp::ExitCode::kReadOnly) << what << ": " << r.out << r.err;
          EXPECT_NE(r.out.find(" is readonly; changes not written"), std::string::npos) << what;
        } else {
          EXPECT_EQ(r.code, kyp::ExitCode::kCannotWrite) << what << ": " << r.out << r.err;
          EXPECT_NE(r.out.find("KYP: error writing KYP database"), std::string::npos) << what;
        }
        ExpectWhole(op, nullptr, what, true);
        break;
      }
    }
  }

  TempDir root_;
  TempDir dbDrive_;
  TempDir scratch_;
  std::map<std::string, std::string> env_;
  Bytes old_;
};

const Operation kJump{"jump", {"xq"}, "work/a", "", false};
const Operation kMd{"md", {"md", "c:\\work\\made"}, "", "work/made", false};
const Operation kCreate{"create over a database", {"/create", "c"}, "", "", false};
const Operation kFirstCreate{"first create", {"/create", "c"}, "", "", true};

TEST_P(SaveFaults, TheFileIsTheOldOrTheNewDatabase) {
  RunCase(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

const FaultCase kFaults[] = {
    {"killed", Fault::kKillAtEachCall},
    {"file size limit", Fault::kFileSizeLimit},
    {"address space limit", Fault::kAddressSpaceLimits},
    {"full disk", Fault::kFullDisk},
    {"full disk, no new file", Fault::kFullDiskNoNewFile},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<FaultCase, Operation>>& info) {
  std::string name = std::string(std::get<0>(info.param).what) + " " + std::get<1>(info.param).what;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFault, SaveFaults,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Values(kJump, kMd, kCreate, kFirstCreate)),
                         CaseName);

// A scan that walks no drive leaves the database alone and says so.
TEST(ScanOfNoDrive, KeepsTheDatabaseAndFails) {
  TempDir root;
  kyptest::MakeTree(root.path(), {"work/a", "proj"});
  const std::map<std::string, std::string> env = {
      {"KYP_DRIVES", "c=" + root.path() + ";e=/nonexistent/kyp-test"}, {"HOME", root.path()}};
  ASSERT_EQ(kyptest::RunProgram(KYP_BINARY, {"/create"}, env, root.path()).code, kyp::ExitCode::kSuccess);
  // History, so that a scan that reads the file would drop something.
  ASSERT_EQ(kyptest::RunProgram(KYP_BINARY, {"proj"}, env, root / "work/a").code, kyp::ExitCode::kSuccess);
  const Bytes before = kyptest::ReadBytes(root / "kyp.idx");
  ASSERT_FALSE(kyptest::InspectDatabase(before).history.empty());
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"/create", "x"}, "KYP: unable to scan drive X:; database not changed\n"},
      {{"/create", "e"}, "KYP: unable to scan drive E:; database not changed\n"},
      {{"/qscan", "xe"}, "KYP: unable to scan drives X:, E:; database not changed\n"},
      {{"/add", "e"}, "KYP: unable to scan drive E:; database not changed\n"},
      {{"/create", "1"}, "KYP: no drive to scan; database not changed\n"},
  };
  for (const auto& c : cases) {
    auto r = kyptest::RunProgram(KYP_BINARY, c.args, env, root.path());
    EXPECT_EQ(r.code, kyp::ExitCode::kNotFound) << c.args[0] << " " << c.args[1] << ": " << r.out << r.err;
    EXPECT_EQ(r.out, c.message) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(kyptest::ReadBytes(root / "kyp.idx"), before) << c.args[0] << " " << c.args[1];
  }
  // Without a database none appears.
  fs::remove(root / "kyp.idx");
  auto r = kyptest::RunProgram(KYP_BINARY, {"/create", "x"}, env, root.path());
  EXPECT_EQ(r.code, kyp::ExitCode::kNotFound) << r.out;
  EXPECT_FALSE(fs::exists(root / "kyp.idx"));
}

// Several scans at once with jumps beside them: a database appears only
// whole, so no jump ever finds a damaged one, and what stays is one scan's
// database with the history of some jumps.  (The moments at which a jump
// could see a half-made file are short; SaveTest and the kills above pin
// them down one by one.)
TEST(ConcurrentCreates, NoRunSeesADamagedDatabase) {
  TempDir root, scratch;
  for (int i = 0; i < 200; ++i) fs::create_directories(root / ("bulk/directory" + std::to_string(i)));
  kyptest::MakeTree(root.path(), {"proj/xq", "work"});
  const std::map<std::string, std::string> env = {{"KYP_DRIVES", "c=" + root.path()}, {"HOME", root.path()}};
  std::map<int, int> jumps;
  for (int round = 0; round < 12; ++round) {
    // Most rounds start without a database: the first scans create it.
    if (round % 4 != 3) fs::remove(root / "kyp.idx");
    std::vector<std::unique_ptr<ChildProcess>> creates;
    for (int i = 0; i < 3; ++i)
      creates.push_back(std::make_unique<ChildProcess>(KYP_BINARY, std::vector<std::string>{"/create"}, env,
                                                       root.path(), scratch / std::to_string(i)));
    for (int i = 0; i < 30; ++i) {
      const int code = kyptest::RunProgram(KYP_BINARY, {"xq"}, env, root / "work").code;
      ++jumps[code];
      // No database yet (9), or one that another run saved meanwhile (17).
      EXPECT_TRUE(code == 0 || code == 9 || code == 17) << "a jump in round " << round << " ends with " << code;
    }
    for (auto& create : creates) {
      ASSERT_TRUE(create->Wait(60000));
      EXPECT_TRUE(create->Code() == 0 || create->Code() == 17) << create->Code() << ": " << create->Out();
    }
    const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root / "kyp.idx"));
    ASSERT_EQ(view.error, "") << "round " << round;
    EXPECT_EQ(view.paths.size(), 205u) << "round " << round;
  }
  std::printf("[ creates  ] exit codes of the jumps:");
  for (const auto& [code, n] : jumps) std::printf(" %d x%d", code, n);
  std::printf("\n");
}

}  // namespace
