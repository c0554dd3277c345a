// Commands inside the selection window: make, rename, remove, rescan, print,
// external program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyp {

void ClearCommandRow();
// Returns 'Y', 0x1B (Esc, also for "N") or the extra letter.
uint8_t AskKey(std::string_view prompt, uint8_t extra);
// Returns the text; run.WindowKey holds Enter (0x0D) or Esc (0x1B).
std::string ReadName(int capacity);

void MakeDirectoryCommand();     // Alt-M
void RenameCommand();            // Alt-N
void RemoveCommand();            // Alt-R
void RescanCommand();            // Alt-S
void PrintCommand();             // Alt-P
void ExternalProgramCommand();   // Alt-E

}  // namespace kyp
