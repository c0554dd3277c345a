// KYP_SKIP in the real program: every scan command records the named
// directories without entering them; a database that fills up says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/database_invariants.h"
#include "tests/support/scan_model.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

class SkipScanEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "d");
    env_ = {{"KYP_DRIVES", "c=" + root_ / "c" + ";d=" + root_ / "d"}, {"HOME", root_ / "c"}};
  }
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args) {
    return kyptest::RunProgram(KYP_BINARY, args, env_, root_ / "c");
  }
  std::vector<std::string> Recorded() {
    const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "c/kyp.idx"));
    EXPECT_EQ(view.error, "");
    return view.paths;
  }
  std::vector<std::string> Model(const std::string& drives, bool quick) {
    std::vector<std::string> all;
    for (char d : drives) {
      auto paths = kyptest::ModelScan(root_ / std::string(1, d), std::string(1, d) + ":",
                                      {env_.count("KYP_SKIP") ? env_["KYP_SKIP"] : "", quick});
      paths[0] += "\\";
      all.insert(all.end(), paths.begin(), paths.end());
    }
    return all;
  }

  TempDir root_;
  std::map<std::string, std::string> env_;
};

TEST_F(SkipScanEndToEnd, EveryScanCommandRecordsButDoesNotEnter) {
  kyptest::GrowTree(root_ / "c", 21);
  kyptest::GrowTree(root_ / "d", 22);
  kyptest::MakeTree(root_.path(), {"c/proj/node_modules/leftpad/lib", "d/rust/target/debug/deps"});
  env_["KYP_SKIP"] = "node_modules;target;*.egg-info";
  struct Step {
    std::vector<std::string> args;
    const char* drives;  // in the order of their blocks
    bool quick;
  };
  const Step steps[] = {
      {{"/create", "cd"}, "cd", false},
      {{"/qcreate", "cd"}, "cd", true},
      {{"/create", "c"}, "c", false},
      {{"/add", "d"}, "cd", false},
      {{"/qrescan"}, "cd", true},
      {{"/rescan"}, "cd", false},
  };
  for (const auto& s : steps) {
    auto r = Kyp(s.args);
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << s.args[0] << r.out << r.err;
    EXPECT_EQ(Recorded(), Model(s.drives, s.quick)) << s.args[0];
  }
  const auto paths = Recorded();
  auto has = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
  EXPECT_TRUE(has("c:\\proj\\node_modules"));
  EXPECT_FALSE(has("c:\\proj\\node_modules\\leftpad"));
  EXPECT_TRUE(has("d:\\rust\\target"));
  EXPECT_FALSE(has("d:\\rust\\target\\debug"));
}

TEST_F(SkipScanEndToEnd, FullDatabaseSaysWhichDriveAndHowMany) {
  kyptest::MakeTree(root_ / "c", {"alpha/beta", "gamma"});
  // 4200 names of 12 characters: 67,200 bytes of records, more than fit.
  for (int i = 0; i < 60; ++i) {
    const std::string group = root_ / ("d/cache/group" + std::to_string(1000 + i).substr(1));
    for (int j = 0; j < 70; ++j) fs::create_directories(group + "/entry-" + std::to_string(10000 + j).substr(1) + "xx");
  }
  auto r = Kyp({"/create", "cd"});
  EXPECT_EQ(r.code, kyp::ExitCode::kDatabaseFull);
  const auto recorded = Recorded();
  EXPECT_GT(recorded.size(), 4u);
  EXPECT_EQ(r.out, "KYP: database full; partial directory-info saved (scanning d:, " +
                       std::to_string(recorded.size()) + " directories recorded)\n");
  // Leaving the cache out makes it fit, and it is still there to be found.
  env_["KYP_SKIP"] = "cache";
  r = Kyp({"/create", "cd"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(Recorded(), Model("cd", false));
}

}  // namespace
