// The configurator's input line (row 20): keys, text and number fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kypcfg {

// The input row below the menu: row 20, with the help lines on rows 21 to
// 25; on a 24-row terminal one row higher, so that the help still fits.
int InputRow();
inline int HelpRow() { return InputRow() + 1; }

struct MenuKey {
  uint8_t ch = 0;
  bool extended = false;
};

// One key: an ordinary key is its character; F1 to F10 are '1' to '9' and
// ':' marked extended; any other extended key is character 0, extended.
MenuKey ReadMenuKey();

// Edits text on the input row after prompt, at most maxLength characters.
// Trailing blanks are removed first.  A field of 3 characters or fewer keeps
// its old content when left empty.  Ends at Enter or Esc (Esc keeps the
// editing); Ctrl-C calls onCancel, which must not return.
void TextField(std::string_view prompt, std::string& text, size_t maxLength,
               void (*onCancel)());

// Asks for a whole number from 0 to maximum until one is given and stores it.
// A value of 0 is never offered as the old value.
void NumberField(std::string_view prompt, uint8_t& value, uint8_t maximum,
                 void (*onCancel)());

}  // namespace kypcfg
