// The console facility: window, cursor, attribute, writing with wrap and
// scroll, clearing and row insertion, all on the cells.  On the normal screen
// each operation is also sent to the terminal as line output at its own
// cursor; in a pop-up the changed cells are presented.
#include <algorithm>
#include <string>

#include "platform/screen.h"
#include "platform/cp437.h"
#include "platform/screen_encoder.h"
#include "platform/screen_state.h"

namespace video {
namespace {

using detail::kColumns;
using detail::ScreenState;
using detail::State;

// Terminal columns count from 1, so callers that hold a zero-based column pass it plus one.
std::string Csi(int n, char final) { return "\x1b[" + std::to_string(n) + final; }

// Takes zero-based screen coordinates, not window ones, and checks no bounds; callers keep x and y
// on the screen.
Cell& CellAt(ScreenState& s, int x, int y) {
  return s.Cells()[static_cast<size_t>(y) * kColumns + x];
}

// Both ends are inclusive, and a fromX beyond toX writes nothing. The blanks take the current
// attribute.
void FillRow(ScreenState& s, int y, int fromX, int toX) {
  for (int x = fromX; x <= toX; ++x) CellAt(s, x, y) = Cell{' ', s.attr};
}

// Window edges count from 1 and are inclusive, while curX and curY count from 0 on the whole
// screen; hence the many "- 1" terms below.
bool FullWidth(const ScreenState& s) { return s.winX1 == 1 && s.winX2 == kColumns; }
bool FullScreen(const ScreenState& s) {
  return FullWidth(s) && s.winY1 == 1 && s.winY2 == s.rows;
}

// Terminal bytes that take its cursor from the console cursor to (x, y).
std::string MoveFromCursor(const ScreenState& s, int x, int y) {
  std::string out;
  if (y == s.curY) {
    out = "\r";
  } else if (s.rowsKnown) {
    return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
  } else {
    // With the rows unknown the move is relative to curY, so call this before the cursor fields
    // change. From row 4 to (3, 1) it gives a return, three rows up, then column 4.
    out = "\r" + (y < s.curY ? Csi(s.curY - y, 'A') : Csi(y - s.curY, 'B'));
  }
  if (x > 0) out += Csi(x + 1, 'G');
  return out;
}

// Line output collected during one operation; sent on the normal screen only.
class Line {
 public:
  explicit Line(ScreenState& s) : s_(s), normal_(s.popupDepth == 0) {}
  // Runs when the operation returns, after its cell and cursor changes, so what is sent or
  // presented matches the finished state.
  ~Line() {
    if (normal_) {
      detail::EmitLine(out_);
    } else {
      detail::PresentIfLive();
    }
  }
  // Call before bytes that draw. terminalAttr outlives the operation, so an unchanged attribute
  // sends nothing.
  void Attribute() {
    if (normal_ && s_.terminalAttr != s_.attr) {
      out_ += SgrForAttribute(s_.attr);
      s_.terminalAttr = s_.attr;
    }
  }
  Line& operator+=(std::string_view bytes) {
    if (normal_) out_ += bytes;
    return *this;
  }

 private:
  ScreenState& s_;
  bool normal_;
  std::string out_;
};

void ScrollWindowUp(ScreenState& s) {
  // Top row first, so each row is read before it is overwritten. A window of one row skips the
  // loop and is just blanked.
  for (int y = s.winY1 - 1; y < s.winY2 - 1; ++y) {
    for (int x = s.winX1 - 1; x < s.winX2; ++x) CellAt(s, x, y) = CellAt(s, x, y + 1);
  }
  FillRow(s, s.winY2 - 1, s.winX1 - 1, s.winX2 - 1);
}

// Down one row, keeping the column; past the bottom the window scrolls.
void NextRow(ScreenState& s) {
  if (s.curY < s.winY2 - 1) {
    ++s.curY;
  } else {
    ScrollWindowUp(s);
  }
}

// After a line start on the terminal: on to the console cursor's column.
void KeepColumn(const ScreenState& s, Line& line) {
  if (s.curX > 0) line += Csi(s.curX + 1, 'G');
}

// A terminal's return goes to screen column 1, not to the window's left edge, so curX is set first
// and KeepColumn moves on to it.
void CarriageReturn(ScreenState& s, Line& line) {
  s.curX = s.winX1 - 1;
  line += "\r";
  KeepColumn(s, line);
}

}  // namespace

void Window(int x1, int y1, int x2, int y2) {
  ScreenState& s = State();
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > kColumns || y2 > s.rows) return;
  Line line(s);
  // The move is worked out while curX and curY still hold the old position.
  line += MoveFromCursor(s, x1 - 1, y1 - 1);
  s.winX1 = x1;
  s.winY1 = y1;
  s.winX2 = x2;
  s.winY2 = y2;
  s.curX = x1 - 1;
  s.curY = y1 - 1;
}

void GotoXY(int x, int y) {
  ScreenState& s = State();
  if (x < 1 || y < 1 || x > s.winX2 - s.winX1 + 1 || y > s.winY2 - s.winY1 + 1) return;
  // In a window starting at column 20, x = 3 gives 19 + 2 = 21, zero-based on the screen.
  const int nx = s.winX1 - 1 + x - 1;
  const int ny = s.winY1 - 1 + y - 1;
  Line line(s);
  line += MoveFromCursor(s, nx, ny);
  s.curX = nx;
  s.curY = ny;
}

// Undoes the sum in GotoXY: curX 21 and winX1 20 give 3.
int WhereX() { return State().curX - State().winX1 + 2; }
int WindowColumns() { return State().winX2 - State().winX1 + 1; }
int WhereY() { return State().curY - State().winY1 + 2; }

void Write(std::string_view text) {
  ScreenState& s = State();
  Line line(s);
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case 0x0D:
        CarriageReturn(s, line);
        break;
      case 0x0A:
        NextRow(s);
        line += "\n";
        KeepColumn(s, line);
        break;
      // A bell leaves no cell and sends nothing.
      case 0x07:
        break;
      case 0x08:
        // Backspace moves without erasing and stops at the window's left edge.
        if (s.curX > s.winX1 - 1) {
          --s.curX;
          line += "\b";
        }
        break;
      default:
        CellAt(s, s.curX, s.curY) = Cell{byte, s.attr};
        line.Attribute();
        line += dos::Cp437ToUtf8(std::string_view(&c, 1));
        // Wraps as soon as the last column is filled, not at the next character, so curX stays
        // inside the window and filling the bottom right cell scrolls at once.
        if (++s.curX > s.winX2 - 1) {
          s.curX = s.winX1 - 1;
          NextRow(s);
          line += "\r\n";
          KeepColumn(s, line);
        }
    }
  }
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void ClrEol() {
  ScreenState& s = State();
  Line line(s);
  FillRow(s, s.curY, s.curX, s.winX2 - 1);
  line.Attribute();
  // ESC [ K erases to the terminal's right edge, so a narrower window gets spaces instead, and the
  // cursor is then put back. With winX2 9 and curX 6 that is 3 spaces.
  if (s.winX2 == kColumns) {
    line += "\x1b[K";
  } else {
    line += std::string(s.winX2 - s.curX, ' ');
    line += Csi(s.curX + 1, 'G');
  }
}

void ClrScr() {
  ScreenState& s = State();
  Line line(s);
  for (int y = s.winY1 - 1; y < s.winY2; ++y) FillRow(s, y, s.winX1 - 1, s.winX2 - 1);
  if (FullScreen(s)) {
    line.Attribute();
    line += "\x1b[H\x1b[2J";
    s.rowsKnown = true;
  } else if (s.rowsKnown) {
    line.Attribute();
    for (int y = s.winY1 - 1; y < s.winY2; ++y) {
      line += MoveFromCursor(s, s.winX1 - 1, y);
      // curY has to follow the terminal, because MoveFromCursor answers a move within curY's row
      // with a mere return.
      s.curY = y;
      line += std::string(s.winX2 - s.winX1 + 1, ' ');
    }
    line += MoveFromCursor(s, s.winX1 - 1, s.winY1 - 1);
  }
  s.curX = s.winX1 - 1;
  s.curY = s.winY1 - 1;
}

void InsLine() {
  ScreenState& s = State();
  Line line(s);
  // Bottom row first, so each row is read before it is overwritten; the window's last row is lost.
  for (int y = s.winY2 - 1; y > s.curY; --y) {
    for (int x = s.winX1 - 1; x < s.winX2; ++x) CellAt(s, x, y) = CellAt(s, x, y - 1);
  }
  FillRow(s, s.curY, s.winX1 - 1, s.winX2 - 1);
  // ESC [ L shifts whole rows down to the terminal's bottom, so it fits just a window of that
  // shape.
  if (FullWidth(s) && s.winY2 == s.rows) {
    line.Attribute();
    line += "\x1b[L\r";
    KeepColumn(s, line);
  }
}

void TextColor(int colour) {
  ScreenState& s = State();
  const int blink = colour > 15 ? 0x80 : 0;
  // Background bits stay, but blink is set anew on each call: 3 over 8Fh gives 03h.
  s.attr = static_cast<uint8_t>((s.attr & 0x70) | (colour & 0x0F) | blink);
}

void TextBackground(int colour) {
  ScreenState& s = State();
  s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((colour & 0x07) << 4));
}

uint8_t TextAttr() { return State().attr; }
// The terminal learns of the new attribute at the next operation that calls Line::Attribute.
void SetTextAttr(uint8_t attr) { State().attr = attr; }

}  // namespace video
