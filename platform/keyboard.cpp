// ReadKey and KeyPressed as a DOS program sees them through the console.
#include "platform/posix/interrupts.h"
#include "platform/screen.h"
#include "platform/screen_state.h"

namespace video {
namespace {

using detail::ScreenState;
using detail::State;

// A wait for a key ended without one: an interrupt ends the program, a new
// terminal size is taken, and the screen is shown again (after a stop the
// terminal shows nothing of it).
void AfterWait(Backend* b) {
  ScreenState& s = State();
  if (const int sig = dos::host::TakeInterrupt()) dos::host::Interrupted(sig);
  if (b->TerminalRows() != s.terminalRows || b->TerminalColumns() != s.terminalColumns) {
    Reset();
    if (s.resized) s.resized();
  }
  detail::PresentIfLive();
}

// One pair from the back end; false at end of input (or when no key is
// waiting and timeoutMs is 0).
bool TakeKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shift) {
  ScreenState& s = State();
  if (s.keyPeeked) {
    s.keyPeeked = false;
    ch = s.peekCh;
    scan = s.peekScan;
    shift = s.peekShift;
    return true;
  }
  Backend* b = CurrentBackend();
  if (!b) return false;
  for (;;) {
    ch = scan = shift = 0;
    if (!b->ReadKey(timeoutMs, ch, scan, shift)) return false;
    if (ch != 0 || scan != 0) return true;
    AfterWait(b);
    if (timeoutMs >= 0) return false;  // the time ran out without a key
  }
}

}  // namespace

void SetEndOfInputHandler(void (*handler)()) { State().endOfInput = handler; }

uint8_t ReadKey() {
  ScreenState& s = State();
  if (s.scanPending) {
    s.scanPending = false;
    return s.pendingScan;
  }
  detail::PresentIfLive();
  uint8_t ch = 0, scan = 0, shift = 0;
  if (!TakeKey(-1, ch, scan, shift)) {
    if (s.endOfInput) s.endOfInput();
    return 0x1B;
  }
  s.shiftFlags = shift;
  if (ch == 0) {
    s.scanPending = true;
    s.pendingScan = scan;
  }
  return ch;
}

bool KeyPressed() {
  ScreenState& s = State();
  if (s.scanPending || s.keyPeeked) return true;
  uint8_t ch = 0, scan = 0, shift = 0;
  if (!TakeKey(0, ch, scan, shift)) return false;
  s.keyPeeked = true;
  s.peekCh = ch;
  s.peekScan = scan;
  s.peekShift = shift;
  return true;
}

}  // namespace video
