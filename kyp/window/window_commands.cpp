// Placeholder until this module is written.
#include "kyp/window/window_commands.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void ClearCommandRow() {}
uint8_t AskKey(std::string_view, uint8_t) { return 0x1B; }
std::string ReadName(int) { return {}; }
void MakeDirectoryCommand() {}
void RenameCommand() {}
void RemoveCommand() {}
void RescanCommand() {}
void PrintCommand() {}
void ExternalProgramCommand() {}

}  // namespace kyp
