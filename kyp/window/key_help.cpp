// F1: a full-height box listing the window's keys, drawn over the window and
// taken away again without a trace.
#include "kyp/window/key_help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/screen/text_screen.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {

constexpr char kUp = '\x18';
constexpr char kDown = '\x19';
constexpr char kLeft = '\x1B';
constexpr std::string_view kContact = "help and contact: see README";  // padded to 29

std::string HistoryRow() {
  std::string row = std::string(1, static_cast<char>(run.settings.HistoryChar)) +
                    "            : toggle scrollback history ";
  if (run.settings.HistorySize == 0) {
    row += "[function disabled by patch]";
  } else {
    row += "[max. " + std::to_string(run.settings.HistorySize) + " ]";
  }
  return row;
}

}  // namespace

std::vector<std::string> KeyHelpRows() {
  return {
      std::string{kUp, ' ', kDown} + " Home/End : go to previous/next/first/last entry",
      "Pg-Up/Pg-Dn  : go to top/bottom of page, or go one page up/down",
      std::string("SHIFT ") + kUp + ' ' + kDown + "    : go to next/previous entry with the same `parent'",
      std::string(1, kLeft) + "            : go to `parent' of currently highlighted path",
      "Alt-C / Alt-T: put highlighted path on Center / Top of screen",
      "Alt-E        : Execute external program: " + run.settings.ExternalProgram.Text(),
      "Alt-G        : toggle Graphical display of paths",
      "Alt-L        : toggle highlight Line/last subdir of selection",
      "Alt-M        : Make a new directory",
      "Alt-N        : reName highlighted directory",
      "Alt-P        : Print current selections to printer or file",
      "Alt-R        : Remove highlighted directory (Locally/Yes/No)",
      "Alt-S        : Scan highlighted directory for missing info",
      "+            : go to first entry of next drive",
      "*            : toggle search method",
      "\\ or /       : toggle display of all subdirs of partial match",
      ":            : toggle drive selection: all drives/highlighted",
      HistoryRow(),
      "Enter / A..Z : switch to highlighted entry/menu choice",
      "Esc          : abort operation",
      "BS, Del      : delete char. from partial name for `speed search'",
      "other char.  : add char to partial name for `speed search'",
  };
}

namespace {

// The box is 25 rows tall, or as tall as the screen when it has fewer rows
// (80 x 24): the rows below the title then come in pages, a key for each.
constexpr int kBoxRows = 25;
constexpr int kBoxColumns = kFrameLeft + 73;
constexpr int kTitleRows = 1;

int BoxBottom() { return std::min(kBoxRows, static_cast<int>(run.ScreenRows)) - 1; }
int RowsPerPage() { return BoxBottom() - 1 - kTitleRows; }

void DrawBox(bool more) {
  const uint8_t attr = video::TextAttr();
  const int bottom = BoxBottom();
  WriteCells("\xDA" + std::string(71, '\xC4') + "\xBF", kFrameLeft, 0, attr);
  const std::string side = "\xB3" + std::string(71, ' ') + "\xB3";
  for (int row = 1; row < bottom; ++row) WriteCells(side, kFrameLeft, row, attr);
  WriteCells("\xC0" + std::string(57, '\xC4') + (more ? "[more: a key]" : "[press a key]") + "\xC4" + "\xD9",
             kFrameLeft, bottom, attr);
}

void WriteTitle() {
  UseBarColours();
  video::ClrEol();
  video::Write("Keys for KYP");
  video::Write(" 2.21  ");
  video::Write("\xB3 kyp /? - more help \xB3");
  video::GotoXY(42, 1);
  std::string contact(kContact);
  contact.resize(29, ' ');
  video::Write(contact);
  UseWindowColours();
}

// One key: the rest of an extended key, and keys typed ahead, go with it.
void WaitForAKey() {
  uint8_t ch = 0;
  do {
    ch = video::ReadKey();
  } while (ch == 0xFF || video::KeyPressed());
}

}  // namespace

void ShowKeyHelp() {
  if (dos::LargestFreeBlock() < kScreenImageSize) {
    video::Write("*** not enough memory for help");
    dos::Delay(2000);
    return;
  }
  // Whatever fits the selection window fits the help; this guards the rest.
  if (RowsPerPage() < 1 || video::VisibleColumns() < kBoxColumns) {
    video::Write("*** terminal too small for help");
    dos::Delay(2000);
    return;
  }
  const std::vector<uint8_t> parked = run.ScreenImage;
  CopyScreenRect(true, 0, run.ScreenRows - 1, kFrameLeft, kSavedColumns);

  const std::vector<std::string> rows = KeyHelpRows();
  const size_t perPage = static_cast<size_t>(RowsPerPage());
  for (size_t first = 0; first < rows.size(); first += perPage) {
    const size_t end = std::min(rows.size(), first + perPage);
    video::SetVideoEnabled(false);
    DrawBox(end < rows.size());
    video::Window(kFrameTextColumn, 2, kFrameTextLastColumn, BoxBottom());
    UseWindowColours();
    video::SetVideoEnabled(true);
    WriteTitle();
    // The last row of a page ends without a line break: nothing scrolls.
    for (size_t i = first; i < end; ++i) {
      if (i + 1 < end) {
        video::WriteLine(rows[i]);
      } else {
        video::Write(rows[i]);
      }
    }
    WaitForAKey();
  }

  CopyScreenRect(false, 0, run.ScreenRows - 1, kFrameLeft, kSavedColumns);
  run.ScreenImage = parked;
}

}  // namespace kyp
