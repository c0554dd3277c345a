// The working directory of the process, which relative host paths start from.
#pragma once

#include <string>

#include "platform/posix/host_error.h"

namespace dos::host {

// Empty when the host cannot say (the directory was removed, or its path is
// too long).
std::string WorkingDirectory();
HostError ChangeWorkingDirectory(const std::string& path);

}  // namespace dos::host
