// The printer device: a pipe into a print command started for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix/open_file.h"

namespace dos::host {

enum class PrintStart : uint8_t { kStarted, kNoPipe, kNotStarted };

// Starts the program at command (a host path) reading the new pipe as its
// standard input; pipe is then the end to write to, and closing it waits
// for the program.
PrintStart StartPrintCommand(const std::string& command, std::unique_ptr<OpenFile>& pipe);

}  // namespace dos::host
