// The built kyp-cfg, run as a script would run it: no terminal.
#include <filesystem>

#include <gtest/gtest.h>

#include "kyp-cfg/cfg_fixture.h"
#include "tests/support/test_support.h"

namespace kypcfgtest {
namespace {

namespace fs = std::filesystem;

TEST(KypCfgProgram, WithoutTerminalChecksTheFileAndStops) {
  struct ProgramCase {
    const char* name;
    bool withKyp;
    bool markerBroken;
    int code;
    std::string out;
  };
  const std::vector<ProgramCase> cases = {
      {"configurable kyp", true, false, 3, "kyp-cfg: no terminal\n"},
      {"other version", true, true, 0, "c:\\kyp can not be configured by c:\\kyp-cfg\n"},
      {"no kyp", false, false, 1, "KYP.EXE could not be found/opened\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kyptest::TempDir dir;
    kyptest::MakeTree(dir.path(), {"empty"});
    fs::copy_file(KYP_CFG_BINARY, dir / "kyp-cfg");
    std::vector<unsigned char> before;
    if (c.withKyp) {
      fs::copy_file(KYP_BINARY, dir / "kyp");
      before = ReadAll(dir / "kyp");
      if (c.markerBroken) {
        size_t at = BuiltBlockOffset();
        ASSERT_NE(at, std::string::npos);
        before[at + 0x34] = 0;
        kyptest::WriteBytes(dir / "kyp", before);
      }
      SetMTime(dir / "kyp", {981173045, 5});
    }
    auto r = kyptest::RunProgram(dir / "kyp-cfg", {},
                                 {{"KYP_DRIVES", "c=" + dir.path()}, {"PATH", dir / "empty"}, {"KYP_EXE", ""}},
                                 dir.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    if (c.withKyp) {
      EXPECT_TRUE(ReadAll(dir / "kyp") == before);
      EXPECT_TRUE(SameTime(MTime(dir / "kyp"), {981173045, 5}));
    }
  }
}

}  // namespace
}  // namespace kypcfgtest
