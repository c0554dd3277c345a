// The real program remembers each drive's directory from one run to the next,
// also when runs of several shells end at the same moment.
#include <gtest/gtest.h>

#include <filesystem>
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

// Eight shells end runs on eight drives at once, round after round.
TEST_F(DriveMemoryEndToEnd, RunsEndingTogetherLoseNoDrive) {
  const std::vector<std::string> depths = {"s1", "s1\\s2", "s1\\s2\\s3"};
  for (size_t round = 0; round < 3 * depths.size(); ++round) {
    const std::string& depth = depths[round % depths.size()];
    std::vector<std::unique_ptr<kyptest::ChildProcess>> runs;
    auto env = env_;
    for (char l = 'e'; l <= 'l'; ++l) {
      runs.push_back(std::make_unique<kyptest::ChildProcess>(
          KYP_BINARY, std::vector<std::string>{std::string(1, l) + ":\\" + depth}, env,
          root_ / "c", root_ / ("run-" + std::string(1, l))));
    }
    for (auto& p : runs) {
      ASSERT_TRUE(p->Wait(20000));
      EXPECT_EQ(p->Code(), kyp::ExitCode::kSuccess) << p->Out() << p->Err();
    }
    for (char l = 'e'; l <= 'l'; ++l)
      EXPECT_EQ(Remembered(l), std::string(1, l) + ":\\" + depth + "\n") << "round " << round;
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
