// The framed pop-up list of candidates.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kyp/database/dir_database.h"
#include "kyp/window/search_query.h"
#include "kyp/window/window_keys.h"

namespace kyp {

// count: in the entry count (at least 1), out the chosen index or 0.  The
// window shows and changes the query; previous is how it was last left
// (kContinue the first time), which says where it starts.  Esc ends the run.
WindowOutcome SelectionWindow(DirDatabase& db, SearchQuery& query, uint16_t& count,
                              WindowOutcome previous);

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
