// Commands inside the selection window: make, rename, remove, rescan, print,
// external program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

void ClearCommandRow();
// Returns 'Y', 0x1B (Esc, also for "N") or the extra letter.
uint8_t AskKey(std::string_view prompt, uint8_t extra);
// Returns the text; run.WindowKey holds Enter (0x0D) or Esc (0x1B).
std::string ReadName(int capacity);

// On the database the window lists.
void MakeDirectoryCommand(DirDatabase& db);     // Alt-M
void RenameCommand(DirDatabase& db);            // Alt-N
void RemoveCommand(DirDatabase& db);            // Alt-R
void RescanCommand(DirDatabase& db);            // Alt-S
void PrintCommand(const DirDatabase& db);       // Alt-P
void ExternalProgramCommand();   // Alt-E

}  // namespace kyp
