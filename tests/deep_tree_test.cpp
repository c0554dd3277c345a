// Trees deeper than a DOS disk, run through the real program: what a scan
// records can be found, entered, left and changed, up to the 255 characters
// a path may hold; nothing deeper is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// lvl01-abcdef, lvl02-abcdef, ...: 12 characters, so level k has a DOS path
// of 2 + 13k characters (c: and "\name" per level).
std::string Level(int k) { return "lvl" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "-abcdef"; }

constexpr int kLevels = 20;  // level 20 is 262 characters deep

class DeepTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string host = root_ / "c";
    for (int k = 1; k <= kLevels; ++k) {
      host += "/" + Level(k);
      hostOf_[k] = host;
      dosOf_[k] = (k == 1 ? std::string("c:") : dosOf_[k - 1]) + "\\" + Level(k);
    }
    // Below level 19 (249 characters): the longest path and one too long.
    kyptest::MakeTree(hostOf_[19], {"end55", "end666"});
    kyptest::MakeTree(hostOf_[kLevels], {"below"});
    // A short name at level 19 with a chain of the full 255 below it.
    kyptest::MakeTree(hostOf_[18], {"s/abcdefghijkl/abc"});
    kyptest::MakeTree(root_.path(), {"home", "state"});
    env_ = {{"KYP_DRIVES", "c=" + root_ / "c"},
            {"HOME", root_ / "home"},
            {"XDG_STATE_HOME", root_ / "state"}};
    auto scan = Kyp({"/create"}, root_ / "c");
    ASSERT_EQ(scan.code, kyp::ExitCode::kSuccess) << scan.out << scan.err;
  }
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd) {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd);
  }
  kyptest::DatabaseView Database() {
    return kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "c/kyp.idx"));
  }
  bool Recorded(const std::string& path) {
    const auto view = Database();
    return std::find(view.paths.begin(), view.paths.end(), path) != view.paths.end();
  }

  kyptest::TempDir root_;
  std::map<std::string, std::string> env_;
  std::map<int, std::string> hostOf_, dosOf_;
};

// The depths of DOS paths from just past DOS's own limit to the end of ours.
const int kDepths[] = {6, 10, 15, 19};

TEST_F(DeepTree, ScanRecordsUpTo255Characters) {
  const auto view = Database();
  ASSERT_EQ(view.error, "");
  for (const auto& path : view.paths) EXPECT_LE(path.size(), 255u) << path;
  for (int k = 1; k <= 19; ++k) EXPECT_TRUE(Recorded(dosOf_[k])) << k;
  const std::string longest = dosOf_[19] + "\\end55";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_TRUE(Recorded(longest));
  EXPECT_TRUE(Recorded(dosOf_[18] + "\\s\\abcdefghijkl\\abc"));
  EXPECT_FALSE(Recorded(dosOf_[19] + "\\end666"));
  EXPECT_FALSE(Recorded(dosOf_[kLevels]));
}

TEST_F(DeepTree, DeepDirectoriesAreFoundEnteredAndLeft) {
  for (int k : kDepths) {
    SCOPED_TRACE(dosOf_[k].size());
    // Found by a fragment of its name and entered.
    auto r = Kyp({Level(k).substr(0, 5)}, root_ / "c");
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
    EXPECT_EQ(r.cdFile, hostOf_[k] + "\n");
    // Left for a shallow directory, then "==" goes back to it.
    r = Kyp({"lvl01"}, hostOf_[k]);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
    EXPECT_EQ(r.cdFile, hostOf_[1] + "\n");
    r = Kyp({"=="}, hostOf_[1]);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
    EXPECT_EQ(r.cdFile, hostOf_[k] + "\n");
  }
  auto r = Kyp({"end5"}, root_ / "c");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, hostOf_[19] + "/end55\n");
  // Deeper than a path may be: not in the database, so not found.
  r = Kyp({"/s0", "end666"}, root_ / "c");
  EXPECT_EQ(r.code, kyp::ExitCode::kNotFound);
  EXPECT_EQ(r.out, "KYP: directory not found: end666\n");
}

TEST_F(DeepTree, DirectoryCommandsUpTo255Characters) {
  const std::string at = hostOf_[19], dos = dosOf_[19];
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;
    const char* present;  // on disk and in the database afterwards
    const char* absent;
  };
  const std::vector<Step> steps = {
      {{"md", "new55"}, 0, "", "new55", nullptr},
      {{"md", "new666"}, 5, "KYP: unable to create directory " + dos + "\\new666\n", nullptr, "new666"},
      {{"ren", "new55", "ren55"}, 0, "", "ren55", "new55"},
      {{"ren", "ren55", "ren666"}, 13,
       "KYP: unable to rename directory " + dos + "\\ren55 to " + dos + "\\ren666\n", "ren55", "ren666"},
      {{"rd", "ren55"}, 0, "", nullptr, "ren55"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args[0] + " " + s.args[1]);
    auto r = Kyp(s.args, at);
    EXPECT_EQ(r.code, s.code);
    EXPECT_EQ(r.out, s.out);
    EXPECT_EQ(r.cdFile, at + "\n");
    EXPECT_EQ(Database().error, "");
    if (s.present) {
      EXPECT_TRUE(fs::is_directory(at + "/" + s.present));
      EXPECT_TRUE(Recorded(dos + "\\" + s.present));
    }
    if (s.absent) {
      EXPECT_FALSE(fs::exists(at + "/" + s.absent));
      EXPECT_FALSE(Recorded(dos + "\\" + s.absent));
    }
  }
}

TEST_F(DeepTree, RenameThatWouldPushAPathPast255IsRefused) {
  // c:\...\s\abcdefghijkl\abc is 255 characters: "s" may not grow.
  const std::string parent = dosOf_[18], below = "\\abcdefghijkl\\abc";
  auto r = Kyp({"ren", "s", "ss"}, hostOf_[18]);
  EXPECT_EQ(r.code, kyp::ExitCode::kCannotRename);
  EXPECT_EQ(r.out, "KYP: unable to rename directory " + parent + "\\s to " + parent + "\\ss\n");
  EXPECT_TRUE(fs::is_directory(hostOf_[18] + "/s"));
  EXPECT_FALSE(fs::exists(hostOf_[18] + "/ss"));
  EXPECT_TRUE(Recorded(parent + "\\s" + below));
  // The same length stays within it.
  r = Kyp({"ren", "s", "t"}, hostOf_[18]);
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(fs::is_directory(hostOf_[18] + "/t/abcdefghijkl/abc"));
  EXPECT_TRUE(Recorded(parent + "\\t" + below));
  EXPECT_FALSE(Recorded(parent + "\\s"));
}

}  // namespace
