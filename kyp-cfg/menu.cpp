/*
 * Turns the settings block into menu text and paints it. MenuLines builds one string for each item
 * without touching the screen; DrawMenu clears the screen, writes the title in swapped colours and
 * prints those strings below it. The block is only read here, so the output shows its values at
 * the time of the call.
 */
#include "kyp-cfg/menu.h"

#include "common/version.h"
#include "platform/screen.h"

namespace kypcfg {
namespace {

// Item 5 asks "test if drive is active", the opposite of the stored flag.
std::string Inverted(uint8_t flag) { return flag == 0 ? "ON " : "OFF"; }
// The blank in "ON " makes both words three characters wide, which keeps the lines equally long in
// either state.
std::string OnOff(uint8_t flag) { return flag != 0 ? "ON " : "OFF"; }
std::string Number(unsigned n) { return std::to_string(n); }

// Pads line with blanks so that value starts at the 1-based column: for column 48 the line first
// grows to 47 characters. A line that is already longer is not cut, and value follows directly
// behind it.
std::string At(std::string line, int column, std::string_view value) {
  if (line.size() < static_cast<size_t>(column - 1)) line.resize(static_cast<size_t>(column - 1), ' ');
  return line.append(value);
}

// Text ForegroundColor on BackgroundColor.
void UseNormalColours(const kyp::SettingsBlock& b) {
  video::TextColor(b.ForegroundColor);
  video::TextBackground(b.BackgroundColor);
}

}  // namespace

std::vector<std::string> MenuLines(const kyp::SettingsBlock& b, std::string_view path) {
  const int v = kValueColumn;
  std::vector<std::string> lines;
  lines.push_back(" 0. Quit and Save changes in " + std::string(path));
  lines.push_back(At(" 1. ForeGround/BackGround color", v,
                     Number(b.ForegroundColor) + " " + Number(b.BackgroundColor) + "  "));
  // This setting is stored as a character code and shown as that character, so a blank looks like
  // an empty value.
  lines.push_back(At(" 2. (/0) default commandline (0 parameters)", v,
                     std::string(1, static_cast<char>(b.DefaultCommandLine))));
  lines.push_back(At(" 3. maximum # of directories in history", v, Number(b.HistorySize)));
  lines.push_back(At(" 4. (/u) method for adding unknown directories", v, Number(b.AutoScanMethod)));
  lines.push_back(At(" 5. (/i) test if drive is active", v, Inverted(b.IncludeInactiveDrives)));
  lines.push_back(At(" 6. (/g) graphics displaying paths", v, OnOff(b.GraphicPaths)));
  lines.push_back(At(" 7. (/l) highlight selection line", v, OnOff(b.HighlightLine)));
  lines.push_back(At(" 8. (/c) current drive selection", v, Number(b.CurrentDriveSelection)));
  lines.push_back(At(" 9. (/m) menu choices", v, OnOff(b.MenuChoices)));
  lines.push_back(At("10. maximum popup-window size", v, Number(b.MaxWindowSize)));
  lines.push_back(At("11. (/e) exact match", v, OnOff(b.ExactMatch)));
  lines.push_back(At("12. (/s) shrink searchstring", v, Number(b.ShrinkSearch)));
  // The inner call puts the program name at column 35, the outer one the parameters at column 48.
  // A name of 12 characters ends at column 46 and still leaves a blank between them.
  lines.push_back(At(At("13. External Program", kProgramColumn, b.ExternalProgram.Text()), v,
                     b.ExternalParameters.Text()));
  lines.push_back(At("14. Upper case display", v, OnOff(b.UpperCaseDisplay)));
  lines.push_back(At("15. (/w) Wait in menu", v, OnOff(b.WaitInWindow)));
  return lines;
}

void DrawMenu(const kyp::SettingsBlock& b, std::string_view path) {
  // Needed before ClrScr, which fills the screen with the current background colour.
  UseNormalColours(b);
  video::ClrScr();
  video::TextColor(b.BackgroundColor);
  video::TextBackground(b.ForegroundColor);
  video::Write("KYP-CFG " + std::string(kyp::kVersion) + " - sets the built-in defaults of KYP");
  // Extends the title bar to the right edge, so it has to run while the swapped colours are still
  // set.
  video::ClrEol();
  UseNormalColours(b);
  // Leaves row 2 empty and starts item 0 on row 3. The sixteen items then end on row 18, just
  // above the higher of the two possible input rows, 19.
  video::Write("\r\n\r\n");
  for (const auto& line : MenuLines(b, path)) video::Write(line + "\r\n");
}

}  // namespace kypcfg
