// State shared by the screen, the console facility and the keyboard (inside
// platform/ only).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace video::detail {

constexpr int kColumns = 80;
constexpr int kImageBytes = 16384;
constexpr int kMaxRows = kImageBytes / (2 * kColumns);  // 102
constexpr uint16_t kDefaultCursorShape = 0x0607;

struct ScreenState {
  std::unique_ptr<Backend> backend;
  bool backendChosen = false;  // installed, or the terminal was looked for

  // Room for the whole 16384-byte image whatever the row count, made at
  // the first use of the cells: most runs show nothing.
  std::vector<Cell>& Cells() {
    if (cells.empty()) cells.assign(kImageBytes / 2, Cell{});
    return cells;
  }
  int rows = 25;
  uint16_t cursorShape = kDefaultCursorShape;
  uint8_t shiftFlags = 0;
  bool held = false;
  int popupDepth = 0;

  // Console window (1-based screen columns and rows, inclusive), cursor
  // (0-based screen position) and current attribute.
  int winX1 = 1, winY1 = 1, winX2 = kColumns, winY2 = 25;
  int curX = 0, curY = 0;
  uint8_t attr = 0x07;

  // Normal screen: what the terminal's own cursor and SGR state are, as far
  // as this side knows.  Rows are known only after a full clear.
  bool rowsKnown = false;
  int terminalAttr = 0x07;

  // Keyboard.
  bool scanPending = false;
  uint8_t pendingScan = 0;
  bool keyPeeked = false;
  uint8_t peekCh = 0, peekScan = 0, peekShift = 0;
  void (*endOfInput)() = nullptr;

  // The terminal's size at the last Reset(), and who redraws for a new one.
  int terminalRows = 25, terminalColumns = kColumns;
  void (*resized)() = nullptr;

 private:
  std::vector<Cell> cells;
};

// Never destroyed: handlers at exit may still use it.
ScreenState& State();

// Pop-up screen: show the cells unless held.
void PresentIfLive();
void PresentNow();
// Normal screen: send the bytes to the terminal at its own cursor.
void EmitLine(std::string_view bytes);

}  // namespace video::detail
