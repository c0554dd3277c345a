// The PC text screen in memory, its BIOS values, and which back end shows it.
#include <algorithm>
#include <cstdlib>

#include "platform/screen.h"
#include "platform/screen_encoder.h"
#include "platform/screen_state.h"

namespace video {
namespace detail {

ScreenState& State() {
  static ScreenState* state = new ScreenState;
  return *state;
}

namespace {

// At exit the user's screen must come back whatever path ended the run: the
// normal screen instead of a pop-up still open, and the terminal's own
// colours instead of the last attribute written.
void RestoreTerminalAtExit() {
  ScreenState& s = State();
  if (!s.backend) return;
  if (s.popupDepth > 0) {
    s.popupDepth = 0;
    s.backend->LeavePopupScreen();
  }
  if (s.terminalAttr != 0x07) {
    s.backend->LineOutput(SgrForAttribute(0x07));
    s.terminalAttr = 0x07;
  }
}

void RegisterExitRestore() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RestoreTerminalAtExit);
  }
}

bool CursorVisible(uint16_t shape) { return (shape & 0x2000) == 0; }

}  // namespace

void PresentNow() {
  ScreenState& s = State();
  if (s.popupDepth == 0 || !s.backend) return;
  s.backend->Present(s.Cells(), s.rows, s.curX, s.curY, CursorVisible(s.cursorShape));
}

void PresentIfLive() {
  if (!State().held) PresentNow();
}

void EmitLine(std::string_view bytes) {
  ScreenState& s = State();
  if (s.popupDepth > 0 || bytes.empty()) return;
  if (s.terminalAttr != 0x07) RegisterExitRestore();
  if (Backend* b = CurrentBackend()) b->LineOutput(bytes);
}

}  // namespace detail

using detail::State;

void SetBackend(std::unique_ptr<Backend> backend) {
  detail::ScreenState& s = State();
  void (*handler)() = s.endOfInput;
  void (*resized)() = s.resized;
  s = detail::ScreenState{};  // a new back end shows a new, blank screen
  s.endOfInput = handler;
  s.resized = resized;
  s.backend = std::move(backend);
  s.backendChosen = true;
  Reset();
}

Backend* CurrentBackend() {
  detail::ScreenState& s = State();
  if (!s.backendChosen) {
    s.backendChosen = true;
    s.backend = MakeTerminalBackend();
    if (s.backend) Reset();
  }
  return s.backend.get();
}

bool HaveTerminal() {
  Backend* b = CurrentBackend();
  return b && b->HasTerminal();
}

void Reset() {
  detail::ScreenState& s = State();
  Backend* b = CurrentBackend();
  s.terminalRows = b ? b->TerminalRows() : 25;
  s.terminalColumns = b ? b->TerminalColumns() : detail::kColumns;
  const int rows = std::clamp(s.terminalRows, 1, detail::kMaxRows);
  const bool fullHeight = s.winY2 == s.rows;
  s.rows = rows;
  if (fullHeight || s.winY2 > rows) s.winY2 = rows;
  s.winY1 = std::min(s.winY1, s.winY2);
  s.curY = std::clamp(s.curY, s.winY1 - 1, s.winY2 - 1);
}

int VisibleRows() { return State().terminalRows; }
int VisibleColumns() { return State().terminalColumns; }
void SetResizeHandler(void (*handler)()) { State().resized = handler; }

Cell* VideoMemory() { return State().Cells().data(); }
int Columns() { return detail::kColumns; }
int RowsMinusOne() { return State().rows - 1; }

int RegenSize() {
  const int bytes = detail::kColumns * State().rows * 2;
  return std::min((bytes + 4095) / 4096 * 4096, detail::kImageBytes);
}

int VideoMode() { return 3; }
uint8_t ShiftFlags() { return State().shiftFlags; }
uint16_t GetCursorShape() { return State().cursorShape; }

void SetCursorShape(uint16_t shape) {
  State().cursorShape = shape;
  detail::PresentIfLive();
}

void SetVideoEnabled(bool on) {
  State().held = !on;
  if (on) detail::PresentNow();
}

void Flush() { detail::PresentIfLive(); }

void EnterPopup() {
  detail::ScreenState& s = State();
  if (s.popupDepth++ > 0) return;
  Backend* b = CurrentBackend();
  if (!b) return;
  detail::RegisterExitRestore();
  b->EnterPopupScreen();
  detail::PresentIfLive();
}

void LeavePopup() {
  detail::ScreenState& s = State();
  if (s.popupDepth == 0 || --s.popupDepth > 0) return;
  // The terminal's cursor comes back where the first pop-up found it; the
  // console cursor stays where the pop-ups left it, and line output after
  // this goes on at the terminal's cursor.
  if (Backend* b = CurrentBackend()) b->LeavePopupScreen();
}

bool InPopup() { return State().popupDepth > 0; }

void ShowNormalScreen() {
  detail::ScreenState& s = State();
  if (s.popupDepth == 0) return;
  s.popupDepth = 0;
  if (Backend* b = CurrentBackend()) b->LeavePopupScreen();
}

}  // namespace video
