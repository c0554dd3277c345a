// Every signal whose default ends the process ends the run with the terminal
// given back: one sent from outside as an interrupt, a fault of the program
// itself as that fault.  SIGTSTP gives the terminal back while the program
// is stopped, SIGCONT and SIGWINCH make the screen be shown again.  Handlers
// only set flags, except where nothing waits to act on them: an interrupt
// while the program is busy ends it at once.  Until the terminal is taken
// only the user's interrupts are caught: there is nothing to give back.
#include "platform/posix/interrupts.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/posix/terminal_signals.h"

namespace dos::host {
namespace {

TerminalRestore restore;

volatile std::sig_atomic_t waiting = 0;  // inside WaitForInput's poll
volatile std::sig_atomic_t interrupt = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

void (*programHandler)(int) = nullptr;
char busyMessage[160] = {};
size_t busyMessageLength = 0;
int busyCode = 0;

// Those a user ends a run with, from the keyboard, a closed terminal or
// kill: caught from the start, so that any run so ended says it was.
constexpr int kUserInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals that only come from outside (or from a timer the program never
// sets) and end the process by default.  SIGXFSZ is not among them: the
// program ignores it, so that a write over the file size limit fails.
constexpr int kSentSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM,   SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT,
                                SIGXCPU,   SIGPIPE};
// Signals of the program's own faults; sent from another process they are
// interrupts like the rest.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kFaultCount = static_cast<int>(std::size(kFaultSignals));
struct sigaction faultDefaults[kFaultCount] = {};  // the actions before ours

template <typename F>
void ForEachInterrupting(F act) {
  for (int sig : kSentSignals) act(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) act(sig);
  for (int sig : kFaultSignals) act(sig);
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the wait for a key ends and acts on the flag.
  sigaction(sig, &action, nullptr);
}

void WriteRaw(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// The signal's default action, taken now, even inside its own handler.
void RaiseAsByDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

[[noreturn]] void DieOf(int sig) {
  RaiseAsByDefault(sig);
  _exit(128 + sig);
}

void OnInterrupt(int sig) {
  if (waiting) {
    interrupt = sig;
    return;
  }
  // Busy: no change is half done (a save replaces its file in one rename),
  // so the run may end here.
  GiveBackTerminal();
  if (!programHandler) DieOf(sig);
  WriteRaw(1, busyMessage, busyMessageLength);
  _exit(busyCode != 0 ? busyCode : 128 + sig);
}

// A fault: the terminal back, then the action that was there before ours
// (the default, or a sanitizer's report) takes the signal, which the
// faulting instruction raises again on return.  One the program raised
// itself (abort) is raised again here.
void OnFault(int sig, siginfo_t* info, void*) {
  const bool sent = info != nullptr && info->si_code <= 0;
  if (sent && info->si_pid != getpid()) {
    OnInterrupt(sig);
    return;
  }
  GiveBackTerminal();
  for (int i = 0; i < kFaultCount; ++i) {
    if (kFaultSignals[i] == sig) sigaction(sig, &faultDefaults[i], nullptr);
  }
  if (sent) raise(sig);
}

// A stack that has overflowed cannot run the handler: it runs on one of its
// own, unless a sanitizer already gave the program one.
alignas(16) char faultStack[64 * 1024];

void UseFaultStack() {
  stack_t old{};
  if (sigaltstack(nullptr, &old) != 0 || (old.ss_flags & SS_DISABLE) == 0) return;
  stack_t fresh{};
  fresh.ss_sp = faultStack;
  fresh.ss_size = sizeof faultStack;
  sigaltstack(&fresh, nullptr);
}

void HandleFault(int index) {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(kFaultSignals[index], &action, &faultDefaults[index]);
}

void OnStop(int) {
  const int savedErrno = errno;
  GiveBackTerminal();
  RaiseAsByDefault(SIGTSTP);
  // Going on again.
  Handle(SIGTSTP, OnStop);
  continued = 1;
  errno = savedErrno;
}

void OnContinue(int) { continued = 1; }
void OnResize(int) { resized = 1; }

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  ForEachInterrupting([&set](int sig) { sigaddset(&set, sig); });
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

}  // namespace

TerminalRestore& Restore() { return restore; }

void GiveBackTerminal() {
  if (restore.fd < 0) return;
  if (restore.alternate) WriteRaw(restore.fd, restore.leave, static_cast<size_t>(restore.leaveLength));
  if (restore.raw) tcsetattr(restore.fd, TCSANOW, &restore.cooked);
}

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kSentSignals) Handle(sig, OnInterrupt);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnInterrupt);
  UseFaultStack();
  for (int i = 0; i < kFaultCount; ++i) HandleFault(i);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  Handle(SIGWINCH, OnResize);
}

int WaitForInput(int fd, int timeoutMs) {
  const sigset_t handled = HandledSignals();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &handled, &old);
  waiting = 1;
  int ready = -1;
  if (interrupt || continued || resized) {
    errno = EINTR;
  } else {
    pollfd p{fd, POLLIN, 0};
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    ready = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit, &old);
  }
  const int savedErrno = errno;
  waiting = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = savedErrno;
  return ready;
}

int TakeInterrupt() {
  const int sig = interrupt;
  interrupt = 0;
  return sig;
}

bool TakeContinued() {
  const bool was = continued != 0;
  continued = 0;
  return was;
}

bool TakeResized() {
  const bool was = resized != 0;
  resized = 0;
  return was;
}

void Interrupted(int sig) {
  // The run is ending: a second signal must not cut the ending short.  A
  // closed terminal sends its SIGHUP to the whole process group more than
  // once, and a helper process forked at exit (the leak checker's tracer in
  // a sanitizer build) would die of it and leave the program waiting on it.
  for (int other : kSentSignals) signal(other, SIG_IGN);
  for (int other = SIGRTMIN; other <= SIGRTMAX; ++other) signal(other, SIG_IGN);
  if (programHandler) programHandler(sig);
  GiveBackTerminal();
  DieOf(sig);
}

void CatchInterrupts(void (*handler)(int signal), std::string_view line, int code) {
  programHandler = handler;
  busyMessageLength = std::min(line.size(), sizeof busyMessage);
  std::memcpy(busyMessage, line.data(), busyMessageLength);
  busyCode = code;
  // The rest wait for the terminal (InstallHandlers): until it is changed
  // there is nothing to give back, and their default ends the run the same
  // way, without the fifty-odd system calls at every start.
  for (int sig : kUserInterrupts) Handle(sig, OnInterrupt);
}

}  // namespace dos::host
