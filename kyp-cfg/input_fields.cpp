/*
 * Edits one line of input at a fixed screen row. NumberField repeats TextField until the answer is
 * a number in range; TextField takes its keys from ReadMenuKey and redraws the whole field with
 * ShowField after an edit. Answers go back through reference parameters, so the caller's variable
 * changes in place.
 */
#include "kyp-cfg/input_fields.h"

#include <string>

#include "platform/screen.h"

namespace kypcfg {
namespace {

constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kDel = 127;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF10 = 0x44;

void ShowField(int x, int y, std::string_view text, size_t maxLength) {
  video::GotoXY(x, y);
  video::ClrEol();
  video::Write(std::string(maxLength, '.'));
  video::GotoXY(x, y);
  video::Write(text);
}

// The bound is checked after each digit, so n cannot overflow, and result is written only on
// success. With maximum 15, "16" fails at n = 16 and "007" gives 7. The cast loses nothing while
// maximum is at most 255.
bool WholeNumber(std::string_view text, unsigned maximum, uint8_t& result) {
  if (text.empty()) return false;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > maximum) return false;
  }
  result = static_cast<uint8_t>(n);
  return true;
}

}  // namespace

int InputRow() { return video::VisibleRows() >= 25 ? 20 : 19; }

MenuKey ReadMenuKey() {
  uint8_t ch = video::ReadKey();
  if (ch != 0) return {ch, false};
  // Character 0 announces an extended key, whose scan code needs a second read; left unread, it
  // would pass for the next key.
  uint8_t scan = video::ReadKey();
  if (scan >= kScanF1 && scan <= kScanF10) return {static_cast<uint8_t>('1' + (scan - kScanF1)), true};
  return {0, true};
}

void TextField(std::string_view prompt, std::string& text, size_t maxLength,
               void (*onCancel)()) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  video::GotoXY(1, InputRow());
  video::ClrEol();
  video::Write(prompt);
  const bool shortField = maxLength <= 3;
  std::string old;
  if (shortField) {
    old = text;
    text.clear();
    if (!old.empty()) video::Write("(" + old + ") ");
  }
  // Taken behind the prompt and the bracketed old value, so that each redraw starts at the same
  // place.
  const int x = video::WhereX();
  const int y = video::WhereY();
  ShowField(x, y, text, maxLength);
  for (;;) {
    MenuKey key = ReadMenuKey();
    if (key.extended) continue;
    uint8_t c = key.ch;
    if (c == kEnter || c == kEsc) break;
    // Typed capitals are stored as small letters; characters already in text keep their case.
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c == kBackspace || c == kDel) {
      if (!text.empty()) text.pop_back();
    } else if (c >= 32) {
      // In a full field a new character replaces the last one.
      if (text.size() < maxLength)
        text.push_back(static_cast<char>(c));
      else if (!text.empty())
        text.back() = static_cast<char>(c);
    } else if (c == kCtrlC) {
      onCancel();
    } else {
      continue;  // other control characters do nothing
    }
    ShowField(x, y, text, maxLength);
  }
  if (shortField && text.empty()) text = old;
}

void NumberField(std::string_view prompt, uint8_t& value, uint8_t maximum,
                 void (*onCancel)()) {
  const size_t width = maximum <= 9 ? 1 : maximum <= 99 ? 2 : 3;
  const std::string question = std::string(prompt) + " ";
  for (;;) {
    // With value 0 an empty answer stays empty, is refused by WholeNumber and the question
    // returns, so 0 has to be typed.
    std::string text = value == 0 ? std::string() : std::to_string(value);
    TextField(question, text, width, onCancel);
    if (WholeNumber(text, maximum, value)) return;
  }
}

}  // namespace kypcfg
