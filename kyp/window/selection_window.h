// The framed pop-up list of candidates.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kyp/database/dir_database.h"

namespace kyp {

// count: in the entry count (at least 1), out the chosen index or 0.
// run.WindowKey holds the exit code.
void SelectionWindow(DirDatabase& db, uint16_t& count);

struct CommandKey {
  uint8_t code = 0;
  bool function = false;
};
CommandKey ReadCommandKey();

// The names by which the key help lists the keys of the window's commands
// (a command the help lists under another key's name is not among them).
std::vector<std::string_view> HandledKeyNames();

// Window state shared with the window commands.
uint16_t ListHeight();
bool LettersShown();

}  // namespace kyp
