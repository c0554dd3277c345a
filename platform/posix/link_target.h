// Where symbolic links lead.
#pragma once

#include <string>

namespace dos::host {

// The path that the symbolic links at the end of path lead to, whether it
// exists or not: a dangling link names the file that is to be made.  path
// itself when it is no link.
std::string LinkTarget(std::string path);

}  // namespace dos::host
