// PC cells to terminal output: UTF-8 glyphs of code page 437, SGR for the
// attribute, cursor addressing.  Keeps what the terminal shows so that a
// presentation writes only the cells that changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace video {

// SGR for a PC attribute: foreground bits 0-3 (8-15 bright), background bits
// 4-6, blink bit 7.  07h, the PC's plain text, is the terminal's own default.
// Without 16-colour support a bright foreground is bold instead.
std::string SgrForAttribute(uint8_t attr, bool sixteenColours = true);

class ScreenEncoder {
 public:
  explicit ScreenEncoder(bool sixteenColours = true) : sixteen_(sixteenColours) {}

  // Bytes that bring the terminal (termRows x termCols, cells outside it are
  // not shown) to `cells` (rows x 80) with the cursor at (cursorX, cursorY).
  std::string Present(std::span<const Cell> cells, int rows, int termRows,
                      int termCols, int cursorX, int cursorY, bool cursorVisible);
  // The terminal's content is unknown (another screen was shown): the next
  // presentation clears it and draws every cell.
  void Invalidate();

 private:
  bool sixteen_;
  bool valid_ = false;
  std::vector<Cell> shown_;
  int shownRows_ = 0;
  int shownCols_ = 0;
  int cursorX_ = -1, cursorY_ = -1;
  bool cursorVisible_ = true;
};

}  // namespace video
