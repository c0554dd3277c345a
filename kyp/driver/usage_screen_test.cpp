/*
 * Runs ShowUsage against a headless screen and a captured standard output, and compares the rows
 * with the text expected for the shipped settings. The fixture makes standard output count as a
 * console, so the painted screen is the normal path; tests replace the capture or the backend to
 * reach the plain lines and the refusal. ShowUsage ends by exiting, so its calls go through
 * ExitCodeOf, and the screen is inspected afterwards. Settings, colours and KYP_SKIP are varied to
 * see which rows and attributes follow them. The last test starts the real program and reads its
 * output line by line.
 */
#include "kyp/driver/usage_screen.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kyp/base/run_state.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

namespace kyp {
namespace {

using kyptest::AttrAtXY;
using kyptest::kBar;
using kyptest::RowText;

// Standard output speaks the host's UTF-8: code 179 becomes U+2502.
std::string HostText(std::string s) {
  // One byte is replaced by the three bytes of the UTF-8 form, none of which is the bar's own
  // code, so the search runs out of matches and the loop ends.
  for (size_t at; (at = s.find(kBar)) != std::string::npos;) s.replace(at, 1, "\u2502");
  return s;
}

// The 22 fixed rows with the shipped settings; rows 1 and 2 (title and
// contact) are checked apart.
std::vector<std::string> ShippedRows() {
  // Index 0 is screen row 3, so row r stands at index r - 3; the "Options:" row 10 is index 7. The
  // values in brackets and the history size of 20 are the defaults, and a changed default has to
  // be changed here as well.
  return {
      "Syntax:",
      "kyp [=][x:]partial_dir[/][options]- change to partial_dir [of drive x:];",
      "kyp /[q][re]create [drives]  - [Quickly] scan drives; [Re]create KYP-database;",
      "kyp /[q]add        [drives]  - [Quickly] scan drives; add to KYP-database;",
      "kyp md directory   [/local]  - create directory; update KYP-database;",
      "kyp rd directory   [/local]  - remove directory; update KYP-database;",
      "kyp ren dir1 dir2            - rename dir1 into dir2; update KYP-database;",
      "Options:  [on ] /m - Menu choices " + kBar + " [on ] /g - Graphical display of paths",
      "  [  2] /c - select Current drive " + kBar + " [off] /l - highlight selection Line",
      "  [off] /e - Exact match          " + kBar + " [  1] /s - Shrink searchstring",
      "  [off] /i - test Inactive drives " + kBar + " [  1] /u - add Unknown directories",
      "  [off] /reverse - reverse color  " + kBar + " [on ] /w - Wait in popup for confirmation",
      "Examples:                         " + kBar + " [*  ] /0 - default commandline (0 pars)",
      "kyp /create de       - scan drives D and E and create KYP-database",
      "kyp bi               - change to \"best guess\" of \"bi\", or present selection",
      "kyp '*bi'            - change to \"best guess\" of \"*bi\", or present selection",
      "kyp bi/              - present selection of \"bi\" and all their subdirectories",
      "kyp =                - present the 20 last used directories",
      "kyp md d:/bin/data   - create directory d:\\bin\\data and update KYP-database",
      "kyp rd .             - remove current directory and update KYP-database",
      "kyp rd d:/bin /local - remove info on directory d:\\bin and its subdirs locally",
      "kyp ren data olddat  - rename dir .\\data to .\\olddat and update KYP-database",
  };
}

class UsageScreenTest : public ::testing::Test {
 protected:
  // Both spellings of the colour variable are cleared first, so that a value from the developer's
  // shell cannot colour the screen. 25 rows are the fewest that get the painted screen.
  void SetUp() override {
    unsetenv("KYP_COLOR");
    unsetenv("KYP_color");
    video::SetBackend(std::make_unique<video::HeadlessBackend>(25));
    ResetRunState();
    dos::CaptureStdout(&out_, /*asConsole=*/true);
  }
  // The capture holds a pointer to out_, which dies with the fixture, so it has to be released
  // here.
  void TearDown() override {
    dos::CaptureStdout(nullptr);
    unsetenv("KYP_COLOR");
  }
  // ShowUsage does not return; ExitCodeOf turns its exit into a number so that the test can go on
  // and look at the screen.
  void Show() { EXPECT_EQ(kyptest::ExitCodeOf([] { ShowUsage(); }), kyp::ExitCode::kSuccess); }
  std::string out_;
};

TEST_F(UsageScreenTest, ShippedSettingsFillRowsOneToTwentyFour) {
  Show();
  EXPECT_NE(RowText(1).find("2.21"), std::string::npos);
  EXPECT_NE(RowText(2), "");
  const auto rows = ShippedRows();
  // The subtraction turns the screen row into the index of ShippedRows, row 3 into 0 and row 24
  // into 21.
  for (int row = 3; row <= 24; ++row) EXPECT_EQ(RowText(row), rows[static_cast<size_t>(row - 3)]) << row;
  EXPECT_EQ(RowText(25), "");
  // The last row ends in a new line, so the shell's prompt gets a row of
  // its own (row 25 of the screen: nothing scrolls).
  EXPECT_EQ(video::WhereY(), 25);
  EXPECT_EQ(video::WhereX(), 1);
  // The painted screen goes through the video layer alone, so nothing may reach standard output as
  // well.
  EXPECT_EQ(out_, "");
}

// A terminal exists, but standard output goes to a file or a pipe: the rows
// go there as lines and the terminal is left alone.
TEST_F(UsageScreenTest, RedirectedStandardOutputGetsTheLines) {
  // This replaces the capture of SetUp: the terminal is still there, but standard output no longer
  // counts as a console.
  dos::CaptureStdout(&out_, /*asConsole=*/false);
  auto* headless = static_cast<video::HeadlessBackend*>(video::CurrentBackend());
  // The output so far is remembered and compared later, so the test does not depend on the backend
  // starting empty.
  const std::string before = headless->lineOutput;
  Show();
  const auto rows = ShippedRows();
  std::string expected;
  // ShowUsage writes "\r\n" and the bar as a single byte; the captured text is expected with "\n"
  // and the UTF-8 bar.
  for (const auto& row : rows) expected += HostText(row) + "\n";
  // Without this check a short output would make the subtraction below wrap around, and substr
  // would throw instead of reporting a failed test.
  ASSERT_GE(out_.size(), expected.size());
  // Only the end of the output is compared, since the title and contact rows in front of it are
  // not part of ShippedRows. The count of 24 line ends covers those two.
  EXPECT_EQ(out_.substr(out_.size() - expected.size()), expected);
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 24);
  EXPECT_EQ(headless->lineOutput, before);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), "") << row;
}

// The terminal's size decides: painted when the rows and the prompt's row
// fit, plain lines that the terminal scrolls when fewer rows show (80 x 24),
// refused with the size it needs when a row cannot fit.
TEST_F(UsageScreenTest, TerminalSizeChoosesPaintedScreenLinesOrRefusal) {
  enum class Shown { kPainted, kLines, kRefused };
  struct Case {
    int rows, columns;
    Shown shown;
  };
  const auto shipped = ShippedRows();
  // The width is tested before the height, so 24 rows by 40 columns is refused although 24 rows
  // alone would give plain lines. Painting needs more than 24 rows, hence 25 is painted and 24 is
  // not.
  for (const Case& c : {Case{25, 80, Shown::kPainted}, Case{60, 200, Shown::kPainted},
                        Case{24, 80, Shown::kLines}, Case{5, 80, Shown::kLines},
                        Case{25, 79, Shown::kRefused}, Case{24, 40, Shown::kRefused}}) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    video::SetBackend(std::make_unique<video::HeadlessBackend>(c.rows, c.columns));
    video::Reset();
    // out_ is shared by all cases, so the text of the previous one has to go before the next is
    // counted.
    out_.clear();
    const int code = kyptest::ExitCodeOf([] { ShowUsage(); });
    EXPECT_EQ(code, c.shown == Shown::kRefused ? 7 : 0);
    // Row 3 tells painting from the other two outcomes: it carries the first heading when painted
    // and stays empty otherwise.
    EXPECT_EQ(RowText(3), c.shown == Shown::kPainted ? "Syntax:" : "");
    switch (c.shown) {
      case Shown::kPainted: EXPECT_EQ(out_, ""); break;
      case Shown::kLines:
        EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 24) << out_;
        // Index 7 is a row with a bar in it, so the conversion to UTF-8 is checked along with the
        // text.
        EXPECT_NE(out_.find(HostText(shipped[7]) + "\n"), std::string::npos) << out_;
        break;
      case Shown::kRefused:
        EXPECT_EQ(out_, "KYP: terminal too small for the usage screen: it needs 80 columns\n");
        break;
    }
  }
}

TEST_F(UsageScreenTest, RowsFollowTheSettings) {
  // A case changes the settings through set and lists by screen row what must then be shown; rows
  // it does not list are not compared.
  struct SettingCase {
    const char* name;
    std::function<void()> set;
    std::map<int, std::string> rows;
  };
  const std::vector<SettingCase> cases = {
      {"menu choices off", [] { run.settings.MenuChoices = 0; },
       {{10, "Options:  [off] /m - Menu choices " + kBar + " [on ] /g - Graphical display of paths"}}},
      {"current drive 0", [] { run.settings.CurrentDriveSelection = 0; },
       {{11, "  [  0] /c - select Current drive " + kBar + " [off] /l - highlight selection Line"}}},
      {"flags of rows 11 to 13", [] {
         run.settings.HighlightLine = 1;
         // The value 2 still has to read "on ", because the display asks only whether a flag is
         // different from 0.
         run.settings.ExactMatch = 2;
         run.settings.ShrinkSearch = 0;
         run.settings.IncludeInactiveDrives = 1;
         run.settings.AutoScanMethod = 4;
       },
       {{11, "  [  2] /c - select Current drive " + kBar + " [on ] /l - highlight selection Line"},
        {12, "  [on ] /e - Exact match          " + kBar + " [  0] /s - Shrink searchstring"},
        {13, "  [on ] /i - test Inactive drives " + kBar + " [  4] /u - add Unknown directories"}}},
      {"reverse, no waiting, graphics off", [] {
         run.ReverseColors = 1;
         run.settings.WaitInWindow = 0;
         run.settings.GraphicPaths = 0;
       },
       {{10, "Options:  [on ] /m - Menu choices " + kBar + " [off] /g - Graphical display of paths"},
        {14, "  [on ] /reverse - reverse color  " + kBar + " [off] /w - Wait in popup for confirmation"}}},
      {"blank default command line", [] { run.settings.DefaultCommandLine = ' '; },
       {{15, "Examples:                         " + kBar + " [   ] /0 - default commandline (0 pars)"}}},
      {"history size 95", [] { run.settings.HistorySize = 95; },
       {{20, "kyp =                - present the 95 last used directories"}}},
      {"history size 0", [] { run.settings.HistorySize = 0; },
       {{20, "kyp =                - present the 0 last used directories"}}},
      {"history size 255", [] { run.settings.HistorySize = 255; },
       {{20, "kyp =                - present the 255 last used directories"}}},
      {"history character", [] { run.settings.HistoryChar = '#'; },
       {{4, "kyp [#][x:]partial_dir[/][options]- change to partial_dir [of drive x:];"},
        {20, "kyp #                - present the 20 last used directories"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset takes back what the previous case changed, so each case differs from the shipped
    // settings in its own points only.
    ResetRunState();
    c.set();
    Show();
    for (const auto& [row, text] : c.rows) EXPECT_EQ(RowText(row), text) << row;
    // Index 34 is column 35. The flags and numbers are padded to three characters, and the bars
    // stay in line only as long as that width holds for every value.
    for (int row = 10; row <= 15; ++row) EXPECT_EQ(RowText(row)[34], '\xB3') << row;
  }
}

// An attribute holds the background in the upper four bits and the foreground in the lower four,
// so "1 14" gives 0x1E. For the bars the pair is swapped, and 14 loses its highest bit as a
// background and becomes 6, which gives 0x61.
TEST_F(UsageScreenTest, ColourVariablePaintsBodyAndReverseBars) {
  setenv("KYP_color", "1 14", 1);
  // A start attribute unlike both pairs makes it visible where the new colours end. ShowUsage
  // clears the screen before it reads the variable, so row 25 keeps 0x07.
  video::SetTextAttr(0x07);
  Show();
  for (int row = 1; row <= 24; ++row) {
    SCOPED_TRACE(row);
    // Yellow on blue; the title bar and the headings in the reverse pair.
    const bool heading = row == 1 || row == 3 || row == 10 || row == 15;
    EXPECT_EQ(AttrAtXY(1, row), heading ? 0x61 : 0x1E);
    // The last column shows the difference between the title, whose bar is drawn to the edge, and
    // the other headings, which colour just their word.
    EXPECT_EQ(AttrAtXY(80, row), row == 1 ? 0x61 : 0x1E);
  }
  struct Heading {
    int row;
    int length;
  };
  // The lengths are those of "Syntax:", "Options:" and "Examples:". The column right behind the
  // word must already have the window colours.
  for (const Heading& h : {Heading{3, 7}, Heading{10, 8}, Heading{15, 9}}) {
    SCOPED_TRACE(h.row);
    for (int x = 1; x <= h.length; ++x) EXPECT_EQ(AttrAtXY(x, h.row), 0x61);
    EXPECT_EQ(AttrAtXY(h.length + 1, h.row), 0x1E);
  }
  EXPECT_EQ(AttrAtXY(1, 4), 0x1E);
  EXPECT_EQ(AttrAtXY(1, 25), 0x07);  // below the text the start attribute stays
  EXPECT_EQ(AttrAtXY(80, 25), 0x07);
}

TEST_F(UsageScreenTest, ReverseOptionShownWhileColourVariableWins) {
  setenv("KYP_color", "1 14", 1);
  run.ReverseColors = 1;
  // The colours are swapped by hand to match the flag. The variable then overwrites both of them,
  // so the text appears as 0x1E and not reversed, while row 14 still reports the option as on.
  std::swap(run.settings.BackgroundColor, run.settings.ForegroundColor);
  Show();
  EXPECT_EQ(RowText(14).substr(0, 7), "  [on ]");
  EXPECT_EQ(AttrAtXY(5, 4), 0x1E);
}

// The variable is read after the screen is cleared but before a row is painted, so a bad value
// must leave rows 3 to 24 empty.
TEST_F(UsageScreenTest, MalformedColourVariableEndsWithTwelve) {
  setenv("KYP_color", "1 14 3", 1);
  EXPECT_EQ(kyptest::ExitCodeOf([] { ShowUsage(); }), kyp::ExitCode::kBadColor);
  for (int row = 3; row <= 24; ++row) EXPECT_EQ(RowText(row), "") << row;
}

// KYP_SKIP shows on the syntax heading row, only when it is set; the screen
// keeps its 24 rows.
TEST_F(UsageScreenTest, SkipNamesShownOnlyWhenSet) {
  const auto shipped = ShippedRows();
  struct Case {
    const char* value;
    std::string row;  // the syntax heading row
  };
  // A value of separators and blanks yields no names and leaves the bare heading. Names appear
  // trimmed and in lower case. The long list is cut to fit: of the 72 columns behind "Syntax:" the
  // ending takes 23 and the dots 3, which leaves 46, of which 11 are "  KYP_SKIP=" and 35 the
  // list.
  const Case cases[] = {
      {" ; ", "Syntax:"},
      {"Node_Modules; target ;*.egg-info",
       "Syntax:  KYP_SKIP=node_modules;target;*.egg-info - not entered by scans"},
      {"a-rather-long-name-of-a-cache-directory;another-long-name-of-a-build-directory",
       "Syntax:  KYP_SKIP=a-rather-long-name-of-a-cache-direc... - not entered by scans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("KYP_SKIP", c.value, 1);
    ResetRunState();
    Show();
    // Neither SetUp nor TearDown touches KYP_SKIP, so it is removed here, right after the screen
    // is drawn.
    unsetenv("KYP_SKIP");
    std::vector<std::string> expected = shipped;
    // Just the heading row is exchanged; the comparison below then proves that the other 21 rows
    // did not move.
    expected[0] = c.row;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(RowText(static_cast<int>(i) + 3), expected[i]) << i + 3;
    EXPECT_EQ(RowText(25), "");
    EXPECT_LE(c.row.size(), 79u);
  }
}

// The real program without a terminal prints the rows as lines.
TEST(UsageScreenProgram, PrintedAsLinesWithoutTerminal) {
  kyptest::TempDir dir;
  // Drive c is mapped to the temporary directory, so a scan started by mistake would stay inside
  // it.
  const std::map<std::string, std::string> env = {{"KYP_DRIVES", "c=" + dir.path()}};
  const auto shipped = ShippedRows();
  struct ProgramCase {
    std::vector<std::string> args;
    int row;
    std::string text;
  };
  // Options given before "/?" are already applied when the screen is shown, so "/m" turns the menu
  // flag to off. "?" and "/h" lead to the same screen.
  const std::vector<ProgramCase> cases = {
      {{"/?"}, 10, shipped[7]},
      {{"?"}, 20, shipped[17]},
      {{"/h"}, 4, shipped[1]},
      {{"/m", "/?"}, 10, "Options:  [off] /m - Menu choices " + kBar + " [on ] /g - Graphical display of paths"},
      {{"/c", "/?"}, 11, "  [  0] /c - select Current drive " + kBar + " [off] /l - highlight selection Line"},
      {{"/create", "/?"}, 5, shipped[2]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + std::to_string(c.row));
    auto r = kyptest::RunProgram(KYP_BINARY, c.args, env, dir.path());
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess);
    std::vector<std::string> lines;
    // start is the beginning of the next line. After the last line end it equals the size of the
    // output, unless text without a line end follows.
    size_t start = 0;
    for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(r.out.substr(start, nl - start));
    EXPECT_EQ(start, r.out.size());  // every row ends with a line end
    // This has to stop the test on failure, because the lines are indexed up to 23 below.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[static_cast<size_t>(c.row - 1)], HostText(c.text));
    // Index i is screen row i + 1 and belongs to shipped[i - 2]; the first two rows have no
    // counterpart there. The row named by the case is left out, as an option may have changed it
    // and it has been compared already.
    for (size_t i = 2; i < 24; ++i) {
      if (static_cast<int>(i + 1) != c.row) {
        EXPECT_EQ(lines[i], HostText(shipped[i - 2])) << i + 1;
      }
    }
  }
  // A scan word with "/?" scans nothing: no database appears.
  EXPECT_FALSE(std::filesystem::exists(dir / "kyp.idx"));
}

}  // namespace
}  // namespace kyp
