// The terminal's capabilities from terminfo.  Kept apart because <term.h>
// defines macros with common names.
#pragma once

#include "platform/posix/terminal_capabilities.h"

namespace dos::host {

TerminalCapabilities LoadTerminalCapabilities(int fd);

}  // namespace dos::host
