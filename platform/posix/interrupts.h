// Interrupts from the host: SIGINT, SIGTERM, SIGHUP, SIGQUIT and every other
// signal whose default ends the process.
#pragma once

#include <string_view>

namespace dos::host {

// One that comes while the program waits for a key ends the wait, and the
// program takes it with TakeInterrupt; one that comes at any other moment
// ends the program at once, with the terminal given back, line on standard
// output and the exit code (128 + the signal when code is 0).  This catches
// SIGINT, SIGTERM, SIGHUP and SIGQUIT; the other signals are caught once the
// terminal is taken (InstallHandlers), and until then end the program as by
// their default.
void CatchInterrupts(void (*handler)(int signal), std::string_view line, int code);

// The signal that ended a wait for a key, 0 when none came.
int TakeInterrupt();

// A signal taken from the wait ends the run: the program's handler (which
// ends the program), or an end as by the signal itself when there is none.
[[noreturn]] void Interrupted(int signal);

}  // namespace dos::host
