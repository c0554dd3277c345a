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

// A full scan says what it left out and the line that makes it fit, and
// what it saved still keeps room for a whole history.
TEST_F(SkipScanEndToEnd, FullDatabaseNamesWhatWasLeftOutAndTheLineThatFitsIt) {
  kyptest::MakeTree(root_ / "c", {"alpha/beta", "gamma"});
  kyptest::MakeTree(root_ / "d", {"work/one", "work/two"});
  // 4200 names of 12 characters: 67,200 bytes of records, more than fit.
  for (int i = 0; i < 60; ++i) {
    const std::string group = root_ / ("d/cache/group" + std::to_string(1000 + i).substr(1));
    for (int j = 0; j < 70; ++j) fs::create_directories(group + "/entry-" + std::to_string(10000 + j).substr(1) + "xx");
  }
  auto r = Kyp({"/create", "cd"});
  EXPECT_EQ(r.code, kyp::ExitCode::kDatabaseFull);
  const auto recorded = Recorded();
  const auto all = Model("cd", false);
  ASSERT_GT(recorded.size(), 4u);
  ASSERT_LT(recorded.size(), all.size());
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(recorded.size())), recorded);
  const auto below = [&](const std::string& dir) {
    return std::count_if(all.begin() + static_cast<long>(recorded.size()), all.end(),
                         [&](const std::string& p) { return p == dir || p.starts_with(dir + "\\"); });
  };
  const std::string skipLine = "export KYP_SKIP='cache'";
  EXPECT_EQ(r.out, "KYP: database full; partial directory-info saved (scanning d:, " +
                       std::to_string(recorded.size()) + " directories recorded)\n" +
                       "first directory not recorded: " + all[recorded.size()] + "\n" +
                       "left out most: d:\\cache (" + std::to_string(below("d:\\cache")) +
                       " directories), d:\\work (3 directories)\n" + "to fit them: " + skipLine +
                       " (recorded, not entered)\n" + "or, to fit them: export KYP_DRIVES='" +
                       env_["KYP_DRIVES"] + ";e=" + root_ / "d/cache" + ",own' (a database of its own)\n" +
                       "then scan again\n");
  // Room for a whole history (20 entries as shipped) is left.
  const size_t size = kyptest::ReadBytes(root_ / "c/kyp.idx").size();
  EXPECT_LE(size + 20 * 5, 65503u);
  EXPECT_GT(size + 20 * 5 + 16, 65503u);
  // From c:\\ each time (c:\\ moves to the front first, then the target).
  for (const char* target : {"bet", "gam", "alp", "cach", "bet"}) {
    r = Kyp({target});
    ASSERT_EQ(r.code, 0) << target << r.out;
  }
  r = Kyp({"=="});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.cdFile, root_ / "c/alpha/beta" + "\n");
  EXPECT_EQ(kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "c/kyp.idx")).history.size(), 5u);  // the four and c:\\, the start
  // The line it gave makes it fit, and the cache is still there to be found.
  env_["KYP_SKIP"] = "cache";
  r = Kyp({"/create", "cd"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(Recorded(), Model("cd", false));
}

}  // namespace
