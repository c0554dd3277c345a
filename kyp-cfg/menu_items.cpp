/*
 * Carries out one menu item on the settings block in memory. PerformItem either changes a value at
 * once or asks for it through NumberField or EditString, in some cases with help lines below the
 * question. Both end up in the key loop of TextField, to which onCancel is passed down. Nothing
 * here redraws the menu or writes a file.
 */
#include "kyp-cfg/menu_items.h"

#include <string>
#include <vector>

#include "kyp-cfg/input_fields.h"
#include "platform/screen.h"

namespace kypcfg {
namespace {

constexpr size_t kProgramNameLength = 8;  // the field holds 12; 8.3 names use 8

// Help lines below the input row; the last one without a line end, so the
// screen does not scroll.
void ShowHelp(const std::vector<std::string_view>& lines) {
  // Callers show the help before they ask, because TextField then moves the cursor back up to the
  // input row.
  video::GotoXY(1, HelpRow());
  for (size_t i = 0; i < lines.size(); ++i) {
    video::Write(lines[i]);
    if (i + 1 < lines.size()) video::Write("\r\n");
  }
}

// Edits a copy and assigns it when TextField is done, so a cancel that does not return leaves the
// field as it was. A stored text longer than maxLength is not cut; it keeps its length until
// backspace shortens it.
template <size_t N>
void EditString(std::string_view prompt, kyp::FixedString<N>& field, size_t maxLength,
                void (*onCancel)()) {
  std::string text = field.Text();
  TextField(prompt, text, maxLength, onCancel);
  // Assign leaves the bytes behind the new length as they were.
  field.Assign(text);
}

}  // namespace

// Any value but 0 counts as on, as in the menu's ON and OFF, and the result is 0 or 1 whatever was
// stored.
void Toggle(uint8_t& flag) { flag = flag == 0 ? 1 : 0; }

void CycleDefaultCommandLine(uint8_t& c) {
  if (c == ' ')
    c = '*';
  else if (c == '*')
    c = '=';
  else if (c == '=')
    c = ' ';
}

void PerformItem(int item, kyp::SettingsBlock& b, void (*onCancel)()) {
  switch (item) {
    case 1:
      ShowHelp({"Black     0 ; Blue          1 ; Green       2 ; Cyan       3",
                "Red       4 ; Magenta       5 ; Brown       6 ; LightGray  7",
                "DarkGray  8 ; LightBlue     9 ; LightGreen 10 ; LightCyan 11",
                "LightRed 12 ; LightMagenta 13 ; Yellow     14 ; White     15"});
      // The first colour is in the block before the second is asked for, so a cancel at the second
      // question does not undo it. The help stays visible for both, since TextField clears only
      // the input row.
      NumberField("Foregroundcolor:", b.ForegroundColor, 15, onCancel);
      NumberField("Backgroundcolor:", b.BackgroundColor, 15, onCancel);
      break;
    case 2: CycleDefaultCommandLine(b.DefaultCommandLine); break;
    case 3: NumberField("maximum # of directories in history ", b.HistorySize, 255, onCancel); break;
    case 4:
      ShowHelp({" 0: do not add unknown directories to KYP-database",
                " 1: add unknown directories when parent is in the KYP-database",
                " 2: add when parent is in the KYP-database, and add also all subdirectories.",
                " 3: add unknown directories starting from known parent directory",
                " 4: rescan complete drive"});
      NumberField("method for automatically adding unknown directories:", b.AutoScanMethod, 4,
                  onCancel);
      break;
    // The menu shows this flag inverted: when it becomes 1, item 5 reads OFF.
    case 5: Toggle(b.IncludeInactiveDrives); break;
    case 6: Toggle(b.GraphicPaths); break;
    case 7: Toggle(b.HighlightLine); break;
    case 8:
      ShowHelp({" 0: show information on all non-removable drives",
                " 1: only show current drive information",
                " 2: only show current drive information if it is a removable drive"});
      // Maximum 2 makes a field of one character, where a second digit replaces the first. An
      // answer of 3 to 9 brings the question back.
      NumberField("current drive selection:", b.CurrentDriveSelection, 2, onCancel);
      break;
    case 9: Toggle(b.MenuChoices); break;
    case 10: NumberField("Maximimum window size", b.MaxWindowSize, 255, onCancel); break;
    case 11: Toggle(b.ExactMatch); break;
    case 12:
      ShowHelp({" 0: do not shrink searchstring", " 1: shrink searchstring",
                " 2: shrink searchstring and show popup when shrunk"});
      NumberField("shrink searchstring value:", b.ShrinkSearch, 2, onCancel);
      break;
    case 13:
      // Both lengths are above 3, so TextField offers the stored text itself for editing, and a
      // field emptied here stays empty instead of getting its old content back.
      EditString("Program name: ", b.ExternalProgram, kProgramNameLength, onCancel);
      EditString("parameters  : ", b.ExternalParameters, 32, onCancel);
      break;
    case 14: Toggle(b.UpperCaseDisplay); break;
    case 15: Toggle(b.WaitInWindow); break;
    // Item 0 and unknown numbers leave the block unchanged.
    default: break;
  }
}

}  // namespace kypcfg
