/*
 * Ends runs through ReportAndExit and FailUnchecked inside kyptest::ExitCodeOf, which gives the
 * exit code back to the test, and then looks at what the end left behind: the captured standard
 * output, the current directory or the text attribute. The global run and the end-of-run hook are
 * shared state, so the fixture sets them anew before each test. A case picks its read-only state
 * through notWritten, which the hook returns.
 */
#include "kyp/base/report.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kyp/base/run_state.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/test_support.h"

namespace kyp {
namespace {

// What the database layer would answer at the end: the path of a database
// whose changes were dropped.
std::optional<std::string> notWritten;

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"start", "other"});
    kyptest::StartIn("c=" + root_.path(), root_ / "start");
    ResetRunState();
    // Set after ResetRunState, which empties it; ReportAndExit goes back only to a StartDir that
    // is not empty.
    run.StartDir = "c:\\start";
    notWritten.reset();
    // The hook is a plain function pointer, so the lambda can capture nothing and reads the
    // file-level variable.
    SetEndOfRunHook([] { return notWritten; });
    dos::CaptureStdout(&out_);
  }
  void TearDown() override {
    // The capture points at out_, which dies with the fixture.
    dos::CaptureStdout(nullptr);
    SetEndOfRunHook(nullptr);
  }

  int Report(uint8_t code, const std::string& message) {
    return kyptest::ExitCodeOf([&] { ReportAndExit(static_cast<ExitCode>(code), message); });
  }
  std::string CurrentDir() {
    std::string dir;
    dos::GetCurrentDirectory(0, dir);
    return dir;
  }

  kyptest::TempDir root_;
  std::string out_;
};

// A row's exit differs from its code in one case: a success with readOnly set, where 0 becomes 17.
struct ReportCase {
  const char* name;
  uint8_t code;
  bool readOnly;
  bool upperCase;
  const char* message;
  const char* output;
  int exit;
};

class ReportTable : public ReportTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTable, WritesOneReport) {
  const ReportCase& c = GetParam();
  if (c.readOnly) notWritten = "c:\\kyp.idx";
  run.settings.UpperCaseDisplay = c.upperCase ? 1 : 0;
  EXPECT_EQ(Report(c.code, c.message), c.exit);
  EXPECT_EQ(out_, c.output);
}

// ReportAndExit ends its line with CR LF, but the captured text has a bare LF, also for the break
// inside a message.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReportTable,
    ::testing::Values(
        ReportCase{"SuccessSilent", 0, false, false, "", "", 0},
        ReportCase{"Prefixed", 2, false, false, "unknown command foo", "KYP: unknown command foo\n", 2},
        ReportCase{"DirectoryNoPrefix", 1, false, false, "c:\\dos", "c:\\dos\n", 1},
        // Only a to z are folded: code page 437 byte 82h (é) stays, and the
        // standard output carries it as UTF-8.
        ReportCase{"DirectoryUpperCase", 1, false, true, "c:\\d\x82s", "C:\\D\xC3\xA9S\n", 1},
        ReportCase{"UpperCaseOnlyForCode1", 3, false, true, "x", "KYP: x\n", 3},
        ReportCase{"ReadOnlySuccess", 0, true, false, "", "KYP: c:\\kyp.idx is readonly; changes not written\n", 17},
        ReportCase{"ReadOnlyFailureKeepsCode", 8, true, false, "bad", "KYP: bad\n", 8},
        ReportCase{"LineBreakWithoutPrefix", 9, false, false, "one;\r\ntwo", "KYP: one;\ntwo\n", 9}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReportTest, LongMessageIsWhole) {
  // A rename names two paths of up to 255 characters each.
  const std::string path = "c:\\" + std::string(252, 'q');
  // 27 + 255 + 4 + 255 = 541 characters, more than one 255-character string could hold.
  const std::string message = "unable to rename directory " + path + " to " + path;
  EXPECT_EQ(Report(13, message), 13);
  EXPECT_EQ(out_, "KYP: " + message + "\n");
}

// Every case starts in c:\other, so staying and returning can be told apart. The second one exits
// with 17 but stays there, because the return goes by the code passed in, not by the one the
// program ends with.
TEST_F(ReportTest, ReturnsToStartDirForFailuresOnly) {
  struct Case {
    uint8_t code;
    bool readOnly;
    const char* finalDir;
  };
  for (const Case& c : {Case{0, false, "other"}, Case{0, true, "other"}, Case{1, false, "start"},
                        Case{7, false, "start"}}) {
    ASSERT_EQ(dos::ChangeDirectory("c:\\other"), dos::kOk);
    notWritten = c.readOnly ? std::optional<std::string>("c:\\kyp.idx") : std::nullopt;
    Report(c.code, "");
    EXPECT_EQ(CurrentDir(), c.finalDir) << int(c.code);
  }
}

TEST_F(ReportTest, RestoresTheAttributeOfAScreenInUse) {
  video::SetBackend(std::make_unique<video::HeadlessBackend>());
  video::Reset();
  run.StartAttribute = 0x1E;
  video::SetTextAttr(0x4F);
  Report(0, "");
  EXPECT_EQ(video::TextAttr(), 0x1E);
}

TEST_F(ReportTest, UncheckedFailureGivesTheNumber) {
  ASSERT_EQ(dos::ChangeDirectory("c:\\other"), dos::kOk);
  EXPECT_EQ(kyptest::ExitCodeOf([] { FailUnchecked(203); }), 203);
  EXPECT_EQ(out_, "KYP: error 203\n");
  EXPECT_EQ(CurrentDir(), "other");  // nothing restored
  out_.clear();
  // 256 & 0xFF is 0, which would read as success, so 255 is used.
  EXPECT_EQ(kyptest::ExitCodeOf([] { FailUnchecked(256); }), 255);
}

}  // namespace
}  // namespace kyp
