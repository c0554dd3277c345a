#include "platform/screen_encoder.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/screen_state.h"

namespace video {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

using detail::kColumns;

void MoveTo(std::string& out, int x, int y) {
  out += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
}

}  // namespace

std::string SgrForAttribute(uint8_t attr, bool sixteenColours) {
  if (attr == 0x07) return "\x1b[0m";
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  if (fg >= 8 && !sixteenColours) {
    sgr += "1;3" + std::to_string(kAnsiColour[fg - 8]);
  } else if (fg >= 8) {
    sgr += "9" + std::to_string(kAnsiColour[fg - 8]);
  } else {
    sgr += "3" + std::to_string(kAnsiColour[fg]);
  }
  sgr += ";4" + std::to_string(kAnsiColour[bg]);
  if (attr & 0x80) sgr += ";5";
  return sgr + "m";
}

// Nothing is known of the terminal then, not even whether its cursor is
// hidden: taken as shown, it is hidden again if it must be.
void ScreenEncoder::Invalidate() {
  valid_ = false;
  cursorVisible_ = true;
}

std::string ScreenEncoder::Present(std::span<const Cell> cells, int rows, int termRows,
                                   int termCols, int cursorX, int cursorY,
                                   bool cursorVisible) {
  const int showRows = std::clamp(std::min(rows, termRows), 0,
                                  static_cast<int>(cells.size()) / kColumns);
  const int showCols = std::clamp(termCols, 0, kColumns);
  std::string out;
  if (!valid_ || shownRows_ != showRows || shownCols_ != showCols) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    shown_.assign(static_cast<size_t>(kColumns) * showRows, Cell{' ', 0x07});
    shownRows_ = showRows;
    shownCols_ = showCols;
    valid_ = true;
    cursorX_ = cursorY_ = 0;
  }
  int attr = -1;  // SGR not yet sent in this presentation
  int atX = -1, atY = -1;
  std::string body;
  for (int y = 0; y < showRows; ++y) {
    for (int x = 0; x < showCols; ++x) {
      const size_t i = static_cast<size_t>(y) * kColumns + x;
      const Cell cell = cells[i];
      Cell& was = shown_[i];
      if (was.ch == cell.ch && was.attr == cell.attr) continue;
      if (atX != x || atY != y) MoveTo(body, x, y);
      if (attr != cell.attr) {
        body += SgrForAttribute(cell.attr, sixteen_);
        attr = cell.attr;
      }
      const char ch = static_cast<char>(cell.ch);
      body += dos::Cp437ToUtf8(std::string_view(&ch, 1));
      was = cell;
      atX = x + 1;
      atY = y;
      // At the right edge the terminal's cursor is in its pending-wrap state.
      if (atX >= showCols) atX = atY = -1;
    }
  }
  const bool moved = cursorX != cursorX_ || cursorY != cursorY_;
  if (!body.empty() || moved || cursorVisible != cursorVisible_) {
    if (!body.empty() && cursorVisible_) out += "\x1b[?25l";
    out += body;
    if (attr != -1) out += "\x1b[0m";
    if (cursorVisible) {
      MoveTo(out, std::clamp(cursorX, 0, std::max(showCols - 1, 0)),
             std::clamp(cursorY, 0, std::max(showRows - 1, 0)));
      if (!body.empty() || !cursorVisible_) out += "\x1b[?25h";
    } else if (cursorVisible_ && body.empty()) {
      out += "\x1b[?25l";
    }
    cursorX_ = cursorX;
    cursorY_ = cursorY;
    cursorVisible_ = cursorVisible;
  }
  return out;
}

}  // namespace video
