// The PC colour text screen, the BIOS keyboard and the console facility.
//
// The screen is 80 columns by ScreenCells rows of character/attribute cells in
// memory (code page 437 characters).  Direct video writes go to those cells;
// the console facility (window, cursor, colours, write, clear to end of row,
// insert row, scrolling) works on them too.  A back end shows the cells: the
// terminal (alternate screen for pop-ups, UTF-8, 16 colours), or a headless
// buffer with a scripted key queue for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace video {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// ------------------------------------------------------------ back ends --

class Backend {
 public:
  virtual ~Backend() = default;
  // Rows of the terminal (the PC screen has as many rows, capped so the
  // 80-column screen fits 16384 bytes).
  virtual int TerminalRows() = 0;
  virtual int TerminalColumns() = 0;
  // Show the cells (whole screen); cursor at (x, y) from 0, visible or not.
  virtual void Present(const std::vector<Cell>& cells, int rows, int cursorX,
                       int cursorY, bool cursorVisible) = 0;
  // Line output on the normal screen (outside pop-ups): text written at the
  // terminal's own cursor.  Sequences come from the console facility.
  virtual void LineOutput(std::string_view bytes) = 0;
  // Enter/leave the alternate screen (pop-ups).
  virtual void EnterPopupScreen() = 0;
  virtual void LeavePopupScreen() = 0;
  // Keys: one BIOS pair (character, scan code) or none within timeoutMs
  // (-1 waits forever).  Returns false on end of input.  No key in time, or
  // a signal or a resize that ended the wait: true with ch = scan = 0.
  virtual bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan,
                       uint8_t& shiftFlags) = 0;
  virtual bool HasTerminal() = 0;
};

// The terminal back end (/dev/tty); nullptr when there is no terminal.
std::unique_ptr<Backend> MakeTerminalBackend();

// Headless back end for tests: a cell buffer the test can read and a key
// queue the test fills.
class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(int rows = 25, int columns = 80);
  int TerminalRows() override;
  int TerminalColumns() override;
  void Present(const std::vector<Cell>& cells, int rows, int cursorX,
               int cursorY, bool cursorVisible) override;
  void LineOutput(std::string_view bytes) override;
  void EnterPopupScreen() override;
  void LeavePopupScreen() override;
  bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan,
               uint8_t& shiftFlags) override;
  bool HasTerminal() override { return true; }

  // Test side.
  void PushKey(uint8_t ch, uint8_t scan = 0, uint8_t shiftFlags = 0);
  void PushText(std::string_view text);  // ordinary characters
  // The terminal takes this size when the key queue reaches this point.
  void PushResize(int rows, int columns);
  std::vector<Cell> shown;               // last Present()ed cells
  int shownRows = 0;
  std::string lineOutput;                // everything LineOutput() got
  int popupDepth = 0;
  int presents = 0;
  int rows_;
  int columns_;

 private:
  struct Key {
    uint8_t ch, scan, shift;
    int rows = 0, columns = 0;  // a resize instead of a key
  };
  std::vector<Key> keys_;
  size_t next_ = 0;
};

// Install a back end (the screen takes ownership).  Without one, the first
// use installs the terminal back end, or none when there is no terminal.
void SetBackend(std::unique_ptr<Backend> backend);
Backend* CurrentBackend();
bool HaveTerminal();  // a back end with a terminal is (or can be) installed
// How much of the screen the terminal shows: its rows and columns as they
// were at the last Reset().
int VisibleRows();
int VisibleColumns();
// Called when a wait for a key sees the terminal's size change (after
// Reset()); it redraws for the new size or ends the program.
void SetResizeHandler(void (*handler)());

// ------------------------------------------- video memory and BIOS values --

// Video memory: rows x 80 cells.  Reset() sizes it from the back end.
void Reset();
Cell* VideoMemory();
int Columns();           // 0040:004A
int RowsMinusOne();      // 0040:0084
int RegenSize();         // 0040:004C
int VideoMode();         // 0040:0049 (3)
uint8_t ShiftFlags();    // 0040:0017 at the last key read
uint16_t GetCursorShape();           // int 10h AH=03h
void SetCursorShape(uint16_t shape); // int 10h AH=01h; 2607h hides
// "Display off" holds terminal output; "display on" flushes the cells.
void SetVideoEnabled(bool on);
// Show the cells now (unless held).
void Flush();

// ------------------------------------------------------- console facility --
// Positions inside the window count from 1.  On the normal screen (no pop-up)
// the window is the whole screen and writes go straight to the terminal at
// its own cursor; in a pop-up they go to the cells.

void Window(int x1, int y1, int x2, int y2);
void GotoXY(int x, int y);
int WhereX();
int WhereY();
int WindowColumns();  // the window's width
void Write(std::string_view text);   // CR LF = new line, scrolls the window
void WriteLine(std::string_view text);  // text, then CR LF
void ClrEol();
void ClrScr();
void InsLine();
void TextColor(int colour);       // bits 0-3, bit 7 = blink when > 15
void TextBackground(int colour);  // bits 4-6
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
// Pop-up screen: entered when a pop-up opens, left when it closes.
void EnterPopup();
void LeavePopup();
bool InPopup();
// The end of the run: the normal screen comes back whatever pop-ups are
// still open, so that the run's last words are read there.
void ShowNormalScreen();

// -------------------------------------------------------------- keyboard --

// ReadKey as the BIOS gives it through the console: an ordinary key is its
// character; an extended key gives 0 and then, at the next call, its scan
// code.  Ends the program (no terminal, end of input) with a one-line
// message when no key can ever come.
uint8_t ReadKey();
bool KeyPressed();
// What happens when no key can ever come (end of input, terminal gone):
// the handler is called and must not return (it ends the program).  Without
// a handler ReadKey returns Esc (1Bh) from then on.
void SetEndOfInputHandler(void (*handler)());

}  // namespace video
