// Programs started from this one: found as files, run with their
// arguments, waited for.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace dos::host {

// A regular file that this process may execute.
bool IsProgramFile(const std::string& path);

// The directories of the host's search path (PATH) in order, "." for an
// empty entry; none when it is unset.
std::vector<std::string> ProgramSearchDirectories();

// Runs the program at path with the arguments (the first is its own name)
// and this environment, and waits for its end.  Meanwhile Ctrl-C and the
// quit key reach the program alone, as under system().  False when it could
// not be started.
bool RunProgram(const std::string& path, std::span<const std::string> arguments);

}  // namespace dos::host
