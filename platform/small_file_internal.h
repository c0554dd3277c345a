// Whole small files (/proc, /sys) read with plain system calls, so that a
// run that needs no stream never sets up the stream and locale machinery.
#pragma once

#include <string>

namespace dos::host {

// The content, or empty when the file cannot be read.
std::string ReadSmallFile(const std::string& path);

}  // namespace dos::host
