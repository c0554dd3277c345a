// Whole small files (/proc, /sys) read, and whole buffers written, with
// plain system calls, so that a run that needs no stream never sets up the
// stream and locale machinery.
#pragma once

#include <string>
#include <string_view>

namespace dos::host {

// The content, or empty when the file cannot be read.
std::string ReadSmallFile(const std::string& path);

// Writes all bytes, retrying after signals; false on an error or a write
// that makes no progress.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace dos::host
