// What saves leave beside the files they replace: the user's files stay
// whatever their names; what a killed save left is removed by a later one,
// also when the disk is full; a run killed at any step of the drive state's
// replacement leaves nothing for good.
#include <sys/mount.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

class SaveLeftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 150; ++i) fs::create_directories(root_ / ("bulk/directory" + std::to_string(i)));
    kyptest::MakeTree(root_.path(), {"work/a", "proj/xq", "proj/yq"});
    env_ = {{"KYP_DRIVES", "c=" + root_.path() + ";d=" + dbDrive_.path()},
            {"KYP", "d:\\kyp.idx"},
            {"HOME", root_.path()},
            {"XDG_STATE_HOME", state_.path()}};
  }
  kyptest::ProgramResult Run(const std::vector<std::string>& args, const std::string& below = "",
                             const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> all = wrapper;
    all.push_back(KYP_BINARY);
    all.insert(all.end(), args.begin(), args.end());
    const std::string program = all.front();
    all.erase(all.begin());
    auto env = env_;
    // LeakSanitizer cannot work under ptrace.
    if (kyptest::kSanitized && !wrapper.empty()) env["ASAN_OPTIONS"] = "detect_leaks=0";
    return kyptest::RunProgram(program, all, env, below.starts_with('/') ? below : root_ / below);
  }
  // strace that kills kyp (or the process it leaves its last save to) at
  // the nth call named.
  static std::vector<std::string> KillAt(const std::string& call, int n) {
    return {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
            "inject=" + call + ":signal=KILL:when=" + std::to_string(n)};
  }
  std::string Db() const { return dbDrive_ / "kyp.idx"; }

  TempDir root_, dbDrive_, state_;
  std::map<std::string, std::string> env_;
};

// Names a user may give files beside the database; several have the form of
// a save's temporary file.
TEST_F(SaveLeftovers, TheUsersFilesBesideTheDatabaseStay) {
  ASSERT_EQ(Run({"/create", "c"}).code, 0);
  const std::vector<std::string> names = {".kyp.idx.backup", ".kyp.idx.notes1", ".kyp.idx.0123456789abcdef",
                                          ".kyp.idx.XXXXXX", "kyp.idx.old"};
  for (const auto& name : names) kyptest::WriteFile(dbDrive_ / name, "the user's " + name);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string below;
  };
  const Case cases[] = {
      {"jump", {"xq"}, "work/a"},
      {"another jump", {"yq"}, "work/a"},
      {"md", {"md", "c:\\work\\made"}, ""},
      {"create", {"/create", "c"}, ""},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.args, c.below);
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(Db())), "") << c.what;
    for (const auto& name : names)
      EXPECT_EQ(kyptest::ReadFile(dbDrive_ / name), "the user's " + name) << c.what << " removed " << name;
  }
}

// A save killed after its temporary file was written (in its sync, at its
// rename) leaves that file; on a disk without room for another, the next
// save removes it and is made.
TEST_F(SaveLeftovers, LeftoversOfKilledSavesMakeRoomOnAFullDisk) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  const std::string where = dbDrive_ / "disk";
  fs::create_directories(where);
  struct Mount {
    explicit Mount(const std::string& where) : at(where), made(mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0) {}
    ~Mount() {
      if (made) umount2(at.c_str(), MNT_DETACH);
    }
    std::string at;
    bool made;
  } disk(where);
  if (!disk.made) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  env_["KYP"] = "d:\\disk\\kyp.idx";
  const std::string db = where + "/kyp.idx";
  for (const char* call : {"fsync", "rename"}) {
    SCOPED_TRACE(call);
    fs::remove(db);
    ASSERT_EQ(Run({"/create", "c"}).code, 0);
    const auto before = kyptest::ReadBytes(db);
    const auto killed = Run({"/create", "c"}, "", KillAt(call, 1));
    EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    ASSERT_EQ(Names(where).size(), 2u) << "nothing left to remove";
    EXPECT_EQ(kyptest::ReadBytes(db), before);
    // Every byte taken, but for less than one more database.
    {
      FILE* f = std::fopen((where + "/fill").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      const std::string block(1024, 'f');
      while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
      }
      std::fclose(f);
    }
    const auto r = Run({"md", "c:\\work\\full" + std::string(call)});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Names(where), (std::set<std::string>{"fill", "kyp.idx"}));
    EXPECT_TRUE(kyptest::InspectDatabase(kyptest::ReadBytes(db)).error.empty());
    fs::remove(where + "/fill");
  }
}

// The drive state is replaced like the database: a run killed at any step
// of that leaves either file, and what it left is gone after the next one.
TEST_F(SaveLeftovers, AKillWhileTheDriveStateIsReplacedLeavesNothingForGood) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  const std::string dir = state_ / "kyp";
  ASSERT_EQ(Run({"/create", "c"}).code, 0);
  const std::set<std::string> state = {"drives", "drives.lock"};
  bool leftSomething = false;
  for (const char* call : {"linkat", "write", "fchmod", "rename"}) {
    SCOPED_TRACE(call);
    // Leaving c:\work\a for d: records c:\work\a.
    const auto killed = Run({"d:\\"}, "work/a", KillAt(call, 1));
    EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    for (const auto& name : Names(dir)) leftSomething = leftSomething || !state.contains(name);
    const auto r = Run({"d:\\"}, "proj");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Names(dir), state);
    const auto remembered = Run({"c:", "/00"}, dbDrive_.path());
    EXPECT_EQ(remembered.out, "c:\\proj\n");
    fs::remove(dir + "/drives");
  }
  EXPECT_TRUE(leftSomething) << "no kill came between the temporary file and its rename";
}

}  // namespace
