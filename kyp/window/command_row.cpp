// The highlighted row as a command line: the empty bar, one-key questions
// and the short name editor.
#include <string>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/selection_window.h"
#include "kyp/window/window_commands.h"
#include "kyp/window/window_keys.h"
#include "platform/screen.h"

namespace kyp {

namespace {

// Characters a directory name may take from the editor.
bool IsNameCharacter(uint8_t c) {
  // Capitals A to Z have no range here because ReadName lowers each key first. 0x21 to 0x29 runs
  // from '!' to ')'.
  return (c >= 'a' && c <= 'z') || IsUpperHalfLetter(c) || (c >= '0' && c <= '9') || c == '.' || (c >= 0x21 && c <= 0x29) ||
         c == '-' || c == '_' || c == 0x40 || c == '^';
}

void ShowField(int x0, int y0, int capacity, const std::string& text) {
  video::GotoXY(x0, y0);
  video::ClrEol();
  video::Write(std::string(static_cast<size_t>(capacity), '.'));
  video::GotoXY(x0, y0);
  video::Write(text);
}

}  // namespace

void ClearCommandRow() {
  video::GotoXY(1, run.CurLine);
  UseBarColours();
  video::ClrEol();
}

// Returns 'Y', Esc or extra; 'N' comes back as Esc, so callers have one refusal to test. The key
// is upper-cased before the comparison, so a letter in extra must be a capital.
uint8_t AskKey(std::string_view prompt, uint8_t extra) {
  video::Write(prompt);
  uint8_t answer = 0;
  for (;;) {
    // An extended key arrives as 0 and then its scan code; both are tested.
    const uint8_t c = UpperLetter(video::ReadKey());
    if (c == 'Y' || c == kEsc || c == extra) {
      answer = c;
      break;
    }
    if (c == 'N') {
      answer = kEsc;
      break;
    }
  }
  // Each question sets this, not only one that offers 'L': any other answer clears it.
  run.settings.LocalMode = answer == 'L' ? 1 : 0;
  return answer;
}

std::optional<std::string> ReadName(int capacity) {
  video::SetCursorShape(run.SavedCursorShape);
  const int x0 = video::WhereX();
  const int y0 = video::WhereY();
  const size_t room = static_cast<size_t>(capacity);
  // A capacity above kNameCapacity also changes the rules: the field starts with "prn" and takes
  // any character above the blank.
  std::string text = capacity > static_cast<int>(kNameCapacity) ? "prn" : "";
  ShowField(x0, y0, capacity, text);

  for (;;) {
    const CommandKey key = ReadCommandKey();
    // Function keys carry codes from '1' on, which would otherwise be typed into the name.
    if (key.function) continue;
    const uint8_t c = LowerLetter(key.code);
    if (c == kBackspace || c == kDel) {
      if (!text.empty()) text.pop_back();
    } else if (IsNameCharacter(c) || (capacity > static_cast<int>(kNameCapacity) && c > 0x20)) {
      // In a full field the new character replaces the last: with room for 8, "abcdefgh" and x
      // give "abcdefgx".
      if (text.size() >= room) text.pop_back();
      text += static_cast<char>(c);
    }
    ShowField(x0, y0, capacity, text);
    if (c == kEnter || c == kEsc) {
      video::SetCursorShape(kHiddenCursor);
      if (c == kEsc) return std::nullopt;
      return text;
    }
  }
}

}  // namespace kyp
