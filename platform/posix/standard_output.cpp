/*
 * Passes output to WriteAll on descriptor 1, unbuffered here, and asks isatty about that same
 * descriptor.
 */
#include "platform/posix/standard_output.h"

#include <unistd.h>

#include "platform/posix/write_all.h"

namespace dos::host {

bool WriteStandardOutput(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace dos::host
