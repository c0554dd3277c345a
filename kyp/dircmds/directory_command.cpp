// Placeholder until this module is written.
#include "kyp/dircmds/directory_command.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void DirectoryCommand(std::string_view, std::string_view, std::string_view, bool) {}

}  // namespace kyp
