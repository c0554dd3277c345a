// A whole buffer written to a file descriptor, for the files of this
// folder only.
#pragma once

#include <string_view>

namespace dos::host {

// Writes all bytes, retrying after signals; false on an error or a write
// that makes no progress.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace dos::host
