// Commands inside the selection window: make, rename, remove, rescan, print,
// external program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kyp/database/dir_database.h"
#include "kyp/window/search_query.h"
#include "kyp/window/window_keys.h"

namespace kyp {

void ClearCommandRow();
// Returns 'Y', 0x1B (Esc, also for "N") or the extra letter.
uint8_t AskKey(std::string_view prompt, uint8_t extra);
// The text entered with Enter; none for Esc.
std::optional<std::string> ReadName(int capacity);

// On the database the window lists; each says how the window goes on.
WindowOutcome MakeDirectoryCommand(DirDatabase& db);   // Alt-M
WindowOutcome RenameCommand(DirDatabase& db);          // Alt-N
WindowOutcome RemoveCommand(DirDatabase& db);          // Alt-R
WindowOutcome RescanCommand(DirDatabase& db);          // Alt-S
void PrintCommand(const DirDatabase& db, const SearchQuery& query);  // Alt-P
WindowOutcome ExternalProgramCommand();                 // Alt-E

}  // namespace kyp
