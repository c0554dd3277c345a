// The program's standard output as the host gives it.
#pragma once

#include <string_view>

namespace dos::host {

// All bytes, or false when standard output takes no more.
bool WriteStandardOutput(std::string_view bytes);

// A terminal, not a file or a pipe.
bool StandardOutputIsTerminal();

}  // namespace dos::host
