// Names as the host holds them, through the real program: aliases that stay
// put, names created as typed, "/" in paths, characters beyond ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class NamesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"c", "home", "state"});
    env_ = {{"KYP_DRIVES", "c=" + C()}, {"HOME", root_ / "home"}, {"XDG_STATE_HOME", root_ / "state"}};
  }
  std::string C() const { return root_ / "c"; }
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd = "") {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd.empty() ? C() : cwd);
  }
  std::vector<std::string> Paths() {
    const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(C() + "/kyp.idx"));
    EXPECT_EQ(view.error, "");
    return view.paths;
  }
  bool Known(const std::string& path) {
    const auto paths = Paths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }

  kyptest::TempDir root_;
  std::map<std::string, std::string> env_;
};

// A new sibling must not move another directory's alias: the database's
// names still lead to the directories they were given for.
TEST_F(NamesEndToEnd, ANewSiblingLeavesTheAliasesAlone) {
  kyptest::MakeTree(C(), {"documents-2024/taxes", "documents-2025"});
  ASSERT_EQ(Kyp({"/create"}).code, 0);
  kyptest::MakeTree(C(), {"documents-2023"});
  const std::string alias2024 = kyptest::DosNameOf("documents-2024");
  const std::string alias2025 = kyptest::DosNameOf("documents-2025");

  auto r = Kyp({"taxes"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/documents-2024/taxes\n");
  r = Kyp({"/e", alias2024});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/documents-2024\n");
  // Not empty: nothing is removed, on disk or in the database.
  r = Kyp({"rd", alias2024});
  EXPECT_EQ(r.code, 6) << r.out;
  EXPECT_TRUE(fs::is_directory(C() + "/documents-2023"));
  EXPECT_TRUE(Known("c:\\" + alias2024 + "\\taxes"));
  r = Kyp({"rd", alias2025});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(fs::exists(C() + "/documents-2025"));
  EXPECT_TRUE(fs::is_directory(C() + "/documents-2023"));
  EXPECT_FALSE(Known("c:\\" + alias2025));
  EXPECT_TRUE(Known("c:\\" + alias2024 + "\\taxes"));
}

}  // namespace
