// The built kyp-cfg, run as a script would run it: no terminal.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/configurator_fixture.h"
#include "tests/support/test_support.h"

namespace kypcfgtest {
namespace {

namespace fs = std::filesystem;

// Each case gets a directory of its own as drive c:, runs a copy of the program in it and compares
// exit code and output. Where a kyp lies beside it, its bytes and file time must come through the
// run unchanged.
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
    // The bytes expected after the run; with a broken marker these are the altered bytes, not
    // those of the built kyp.
    std::vector<unsigned char> before;
    if (c.withKyp) {
      fs::copy_file(KYP_BINARY, dir / "kyp");
      before = ReadAll(dir / "kyp");
      if (c.markerBroken) {
        size_t at = BuiltBlockOffset();
        // Without this stop, a block that is not found would make the next index run out of range.
        ASSERT_NE(at, std::string::npos);
        before[at + 0x34] = 0;
        kyptest::WriteBytes(dir / "kyp", before);
      }
      // Comes after the last write, which would itself set a new time. The fixed value shows up a
      // rewrite even when the bytes stay equal.
      SetMTime(dir / "kyp", {981173045, 5});
    }
    // PATH names a directory with nothing in it, so a kyp installed on the host cannot turn up in
    // the case without one.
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

// --help and --version answer on standard output, also where no kyp is to
// be found, and touch no file.
TEST(KypCfgProgram, HelpAndVersionWords) {
  kyptest::TempDir dir;
  kyptest::MakeTree(dir.path(), {"empty"});
  fs::copy_file(KYP_BINARY, dir / "kyp");
  const auto before = ReadAll(dir / "kyp");
  struct WordCase {
    std::vector<std::string> args;
    std::string firstLine;
  };
  // The last case puts another word first: the help word must also be noticed behind it.
  for (const auto& c : {WordCase{{"--version"}, "KYP-CFG 2.21"}, WordCase{{"--help"}, "Usage: kyp-cfg"},
                        WordCase{{"-h"}, "Usage: kyp-cfg"}, WordCase{{"x", "--help"}, "Usage: kyp-cfg"}}) {
    for (const std::string& path : {dir.path(), dir / "empty"}) {
      SCOPED_TRACE(c.args.back() + " with PATH " + path);
      auto r = kyptest::RunProgram(KYP_CFG_BINARY, c.args,
                                   {{"KYP_DRIVES", "c=" + dir.path()}, {"PATH", path}, {"KYP_EXE", ""}},
                                   dir.path());
      EXPECT_EQ(r.code, kypcfg::ExitCode::kDone);
      // Only the first line is compared, and a failure prints the whole output. Without a line
      // end, find gives npos and substr returns all of the text.
      EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine) << r.out;
      EXPECT_EQ(r.out.back(), '\n');
      EXPECT_TRUE(ReadAll(dir / "kyp") == before);
    }
  }
}

}  // namespace
}  // namespace kypcfgtest
