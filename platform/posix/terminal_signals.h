// What the signal handlers (interrupts.cpp) and the terminal device share:
// what a handler needs to give the terminal back, and the signals that the
// wait for input acts on in ordinary code.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

namespace dos::host {

// Plain data that a signal handler may read.
struct TerminalRestore {
  int fd = -1;
  volatile std::sig_atomic_t raw = 0;        // cooked is to be put back
  termios cooked{};
  volatile std::sig_atomic_t alternate = 0;  // leave holds what ends the pop-up screen
  char leave[160] = {};
  volatile std::sig_atomic_t leaveLength = 0;
};
TerminalRestore& Restore();

// The terminal's own modes, the normal screen and a visible cursor; safe in
// a signal handler, and the flags stay so that a continued run can redo it.
void GiveBackTerminal();

// Handlers for the interrupting signals, SIGTSTP, SIGCONT and SIGWINCH
// (once).
void InstallHandlers();

// poll() on fd for input, the handled signals let through only while it
// waits, so that none is missed between looking and waiting.  A signal that
// comes during the wait ends it with -1 and EINTR and is taken below.
int WaitForInput(int fd, int timeoutMs);

bool TakeContinued();  // the program was stopped and goes on
bool TakeResized();    // the terminal changed its size

}  // namespace dos::host
