#include "kyp/driver/usage_screen.h"

#include <string>
#include <vector>

#include "common/version.h"
#include "kyp/base/report.h"
#include "kyp/base/run_state.h"
#include "kyp/scanning/skip_names.h"
#include "kyp/screen/color_variable.h"
#include "kyp/screen/text_screen.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {
namespace {

constexpr int kUsageRows = 24;
constexpr char kQuote = '"';
const std::string kBar(1, '\xB3');  // code page 437 vertical line

// A row is written in pieces: a bar-coloured heading (may be empty), then
// the text in window colours.  Row 1 is bar-coloured across the screen.
struct UsageRow {
  std::string heading;
  std::string text;
};

std::string OnOffText(uint8_t flag) { return flag != 0 ? "on " : "off"; }

std::string ThreeColumns(uint8_t n) {
  std::string s = std::to_string(n);
  return std::string(s.size() < 3 ? 3 - s.size() : 0, ' ') + s;
}

std::string Quoted(std::string_view s) { return kQuote + std::string(s) + kQuote; }

// KYP_SKIP, only when it is set, on the heading row of the syntax (so the
// screen keeps its size): the names as the scans use them, cut to the row.
std::string SkipNamesText() {
  const std::vector<std::string>& names = SkipNames();
  if (names.empty()) return "";
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ";") + n;
  const std::string tail = " - not entered by scans";
  constexpr size_t kRoom = 79 - 7;  // the row less "Syntax:"
  std::string text = "  KYP_SKIP=" + list;
  if (text.size() + tail.size() > kRoom) text = text.substr(0, kRoom - tail.size() - 3) + "...";
  return text + tail;
}

std::vector<UsageRow> UsageRows() {
  const SettingsBlock& s = run.settings;
  const std::string history(1, static_cast<char>(s.HistoryChar));
  return {
      {"KYP " + std::string(kVersion) + " - change directory by a part of its name", ""},
      {"", "Questions and reports: the KYP project's issue tracker"},
      {"Syntax:", SkipNamesText()},
      {"", "kyp [" + history + "][x:]partial_dir[/][options]- change to partial_dir [of drive x:];"},
      {"", "kyp /[q][re]create [drives]  - [Quickly] scan drives; [Re]create KYP-database;"},
      {"", "kyp /[q]add        [drives]  - [Quickly] scan drives; add to KYP-database;"},
      {"", "kyp md directory   [/local]  - create directory; update KYP-database;"},
      {"", "kyp rd directory   [/local]  - remove directory; update KYP-database;"},
      {"", "kyp ren dir1 dir2            - rename dir1 into dir2; update KYP-database;"},
      {"Options:", "  [" + OnOffText(s.MenuChoices) + "] /m - Menu choices " + kBar + " [" +
                       OnOffText(s.GraphicPaths) + "] /g - Graphical display of paths"},
      {"", "  [" + ThreeColumns(s.CurrentDriveSelection) + "] /c - select Current drive " + kBar +
               " [" + OnOffText(s.HighlightLine) + "] /l - highlight selection Line"},
      {"", "  [" + OnOffText(s.ExactMatch) + "] /e - Exact match          " + kBar + " [" +
               ThreeColumns(s.ShrinkSearch) + "] /s - Shrink searchstring"},
      {"", "  [" + OnOffText(s.IncludeInactiveDrives) + "] /i - test Inactive drives " + kBar +
               " [" + ThreeColumns(s.AutoScanMethod) + "] /u - add Unknown directories"},
      {"", "  [" + OnOffText(run.ReverseColors) + "] /reverse - reverse color  " + kBar + " [" +
               OnOffText(s.WaitInWindow) + "] /w - Wait in popup for confirmation"},
      {"Examples:", std::string(25, ' ') + kBar + " [" +
                        std::string(1, static_cast<char>(s.DefaultCommandLine)) +
                        "  ] /0 - default commandline (0 pars)"},
      {"", "kyp /create de       - scan drives D and E and create KYP-database"},
      {"", "kyp bi               - change to " + Quoted("best guess") + " of " + Quoted("bi") +
               ", or present selection"},
      {"", "kyp '*bi'            - change to " + Quoted("best guess") + " of " + Quoted("*bi") +
               ", or present selection"},
      {"", "kyp bi/              - present selection of " + Quoted("bi") +
               " and all their subdirectories"},
      {"", "kyp " + history + "                - present the " + std::to_string(s.HistorySize) +
               " last used directories"},
      {"", "kyp md d:/bin/data   - create directory d:\\bin\\data and update KYP-database"},
      {"", "kyp rd .             - remove current directory and update KYP-database"},
      {"", "kyp rd d:/bin /local - remove info on directory d:\\bin and its subdirs locally"},
      {"", "kyp ren data olddat  - rename dir .\\data to .\\olddat and update KYP-database"},
  };
}

// Standard output that is not the terminal gets the same rows as plain
// lines, so that "kyp /? | less" and "kyp /? > file" work.
void PrintUsage(const std::vector<UsageRow>& rows) {
  std::string out;
  for (const auto& row : rows) out += row.heading + row.text + "\r\n";
  dos::WriteStdout(out);
}

void PaintUsage(const std::vector<UsageRow>& rows) {
  UseWindowColours();
  for (int y = 1; y <= kUsageRows; ++y) {
    video::GotoXY(1, y);
    video::ClrEol();
  }
  video::GotoXY(1, 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const UsageRow& row = rows[i];
    if (!row.heading.empty()) {
      UseBarColours();
      video::Write(row.heading);
      // The title bar spans the screen; the headings colour only their word.
      if (i == 0) video::ClrEol();
      UseWindowColours();
    }
    video::Write(row.text);
    // The last row ends in a line end as well, so the shell's prompt
    // starts a row of its own.
    video::Write("\r\n");
  }
}

// Columns every row needs, painted or printed.
constexpr int kUsageColumns = 80;

}  // namespace

void ShowUsage() {
  const bool screen = dos::StdoutIsConsole() && video::HaveTerminal();
  if (screen && video::VisibleColumns() < kUsageColumns)
    ReportAndExit(ExitCode::kEscape, "terminal too small for the usage screen: it needs " +
                                         std::to_string(kUsageColumns) + " columns");
  // Painted, the screen is shown whole: every row, and below the last one
  // the row where the shell's prompt goes.  A terminal with fewer rows
  // (80 x 24, the most common size) gets plain lines that it scrolls.
  const bool paint = screen && video::VisibleRows() > kUsageRows;
  if (paint) video::ClrScr();
  ReadColorVariable();
  const std::vector<UsageRow> rows = UsageRows();
  if (paint)
    PaintUsage(rows);
  else
    PrintUsage(rows);
  ReportAndExit(ExitCode::kSuccess, "");
}

}  // namespace kyp
