// The real program remembers each drive's directory from one run to the next,
// also when runs of several shells end at the same moment.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

class DriveMemoryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"c/a", "d/x/y", "home", "state"});
    for (char l = 'e'; l <= 'l'; ++l) kyptest::MakeTree(root_.path(), {std::string(1, l) + "/s1/s2/s3"});
    std::string map = "c=" + root_ / "c" + ";d=" + root_ / "d";
    for (char l = 'e'; l <= 'l'; ++l) map += ";" + std::string(1, l) + "=" + root_ / std::string(1, l);
    env_ = {{"KYP_DRIVES", map}, {"HOME", root_ / "home"}, {"XDG_STATE_HOME", root_ / "state"}};
    // A search needs a database, even one that answers only with a drive's directory.
    auto r = Kyp({"/create", "c"}, root_ / "c");
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  }
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd) {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd);
  }
  // What the drive's current directory is for a run that starts on c:.
  std::string Remembered(char drive) {
    auto r = Kyp({std::string(1, drive) + ":", "/00"}, root_ / "c");
    EXPECT_EQ(r.code, kyp::ExitCode::kDirectoryPrinted) << r.out << r.err;
    return r.out;
  }

  TempDir root_;
  std::map<std::string, std::string> env_;
};

TEST_F(DriveMemoryEndToEnd, DriveKeepsItsDirectoryBetweenRuns) {
  auto r = Kyp({"d:\\x\\y"}, root_ / "c");
  ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(r.cdFile, root_ / "d/x/y\n");
  r = Kyp({"c:\\a"}, root_ / "d/x/y");
  ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(Remembered('d'), "d:\\x\\y\n");
  // d:. is where D: was left; from it, c:. is where C: was left.
  r = Kyp({"d:."}, root_ / "c");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(r.cdFile, root_ / "d/x/y\n");
  r = Kyp({"c:."}, root_ / "d/x/y");
  EXPECT_EQ(r.cdFile, root_ / "c\n");  // the last run left C: at its root
  EXPECT_EQ(r.err, "");

  fs::remove(root_ / "d/x/y");
  EXPECT_EQ(Remembered('d'), "d:\\x\n");
  fs::remove_all(root_ / "d/x");
  EXPECT_EQ(Remembered('d'), "d:\\\n");
  EXPECT_EQ(Remembered('e'), "e:\\\n");
}

// Eight shells leave eight drives at once, round after round.
TEST_F(DriveMemoryEndToEnd, RunsEndingTogetherLoseNoDrive) {
  const std::vector<std::string> depths = {"s1", "s1\\s2", "s1\\s2\\s3"};
  for (size_t round = 0; round < 3 * depths.size(); ++round) {
    const std::string& depth = depths[round % depths.size()];
    std::string below = depth;
    std::replace(below.begin(), below.end(), '\\', '/');
    std::vector<std::unique_ptr<kyptest::ChildProcess>> runs;
    auto env = env_;
    for (char l = 'e'; l <= 'l'; ++l) {
      const std::string drive(1, l);
      runs.push_back(std::make_unique<kyptest::ChildProcess>(KYP_BINARY, std::vector<std::string>{"c:\\a"}, env,
                                                             root_ / (drive + "/" + below), root_ / ("run-" + drive)));
    }
    for (auto& p : runs) {
      ASSERT_TRUE(p->Wait(20000));
      EXPECT_EQ(p->Code(), kyp::ExitCode::kSuccess) << p->Out() << p->Err();
    }
    for (char l = 'e'; l <= 'l'; ++l)
      EXPECT_EQ(Remembered(l), std::string(1, l) + ":\\" + depth + "\n") << "round " << round;
  }
}

// Whatever stands where the state file belongs, a run neither waits for it
// nor reads more than a state file holds: it counts as damaged (roots), and
// the run's own drives are written as ever.
TEST_F(DriveMemoryEndToEnd, StateFileThatIsNoSmallRegularFileMeansRoots) {
  const std::string file = root_ / "state/kyp/drives";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
      {"1 GiB file", [&] {
         kyptest::WriteFile(file, "");
         fs::resize_file(file, 1ull << 30);
       }},
      {"directory", [&] { fs::create_directory(file); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "state/kyp");
    fs::create_directories(root_ / "state/kyp");
    c.make();
    kyptest::ChildProcess p(KYP_BINARY, {"d:", "/00"}, env_, root_ / "c", root_ / "run");
    ASSERT_TRUE(p.Wait(10000)) << c.what << ": the run waits";
    EXPECT_EQ(p.Code(), 1) << c.what << p.Err();
    EXPECT_EQ(p.Out(), "d:\\\n") << c.what;
    if (fs::is_directory(file)) continue;  // nothing can take its place
    // A run that leaves c:\a for d: records c:\a, in place of what stood there.
    kyptest::ChildProcess leave(KYP_BINARY, {"d:\\x"}, env_, root_ / "c/a", root_ / "leave");
    ASSERT_TRUE(leave.Wait(10000)) << c.what << ": the run waits";
    EXPECT_EQ(leave.Code(), 0) << c.what << leave.Err();
    auto r = Kyp({"c:", "/00"}, root_ / "d");
    EXPECT_EQ(r.out, "c:\\a\n") << c.what << r.err;
  }
}

TEST_F(DriveMemoryEndToEnd, StateThatCannotBeWrittenChangesNothingElse) {
  kyptest::WriteFile(root_ / "blocker", "");
  for (const std::string& state : {root_ / "blocker", root_ / "blocker/below"}) {
    env_["XDG_STATE_HOME"] = state;
    auto r = Kyp({"d:\\x\\y"}, root_ / "c");
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << state;
    EXPECT_EQ(r.err, "") << state;
    EXPECT_EQ(r.cdFile, root_ / "d/x/y\n") << state;
  }
}

}  // namespace
