// Placeholder until the screen layer is written.
#include "platform/screen.h"

namespace video {
std::unique_ptr<Backend> MakeTerminalBackend() { return nullptr; }
HeadlessBackend::HeadlessBackend(int rows) : rows_(rows) {}
int HeadlessBackend::TerminalRows() { return rows_; }
// Keeps a copy of the cells, the row count and the number of calls for later inspection; the
// cursor arguments are dropped.
void HeadlessBackend::Present(const std::vector<Cell>& c, int r, int, int, bool) { shown = c; shownRows = r; ++presents; }
void HeadlessBackend::LineOutput(std::string_view b) { lineOutput += b; }
void HeadlessBackend::EnterPopupScreen() { ++popupDepth; }
void HeadlessBackend::LeavePopupScreen() { --popupDepth; }
bool HeadlessBackend::ReadKey(int, uint8_t&, uint8_t&, uint8_t&) { return false; }
void HeadlessBackend::PushKey(uint8_t ch, uint8_t scan, uint8_t shift) { keys_.push_back({ch, scan, shift}); }
void HeadlessBackend::PushText(std::string_view t) { for (char c : t) PushKey(static_cast<uint8_t>(c)); }
void SetBackend(std::unique_ptr<Backend>) {}
Backend* CurrentBackend() { return nullptr; }
bool HaveTerminal() { return false; }
void Reset() {}
// Holds exactly the 80 columns and 25 rows that Columns() and RowsMinusOne() report. The three
// must change together, or an index computed from them runs past the array.
static Cell cells[80 * 25];
Cell* VideoMemory() { return cells; }
int Columns() { return 80; }
int RowsMinusOne() { return 24; }
// 80 x 25 cells of two bytes take 4000 bytes, rounded up to the next multiple of 4096.
int RegenSize() { return 4096; }
int VideoMode() { return 3; }
uint8_t ShiftFlags() { return 0; }
uint16_t GetCursorShape() { return 0x0607; }
void SetCursorShape(uint16_t) {}
void SetVideoEnabled(bool) {}
void Flush() {}
void Window(int, int, int, int) {}
void GotoXY(int, int) {}
int WhereX() { return 1; }
int WhereY() { return 1; }
void Write(std::string_view) {}
void WriteLine(std::string_view) {}
void ClrEol() {}
void ClrScr() {}
void InsLine() {}
void TextColor(int) {}
void TextBackground(int) {}
uint8_t TextAttr() { return 7; }
void SetTextAttr(uint8_t) {}
void EnterPopup() {}
void LeavePopup() {}
bool InPopup() { return false; }
// 27 is Esc, returned at once even though KeyPressed() reports no key, so a loop that reads until
// Esc ends instead of blocking.
uint8_t ReadKey() { return 27; }
bool KeyPressed() { return false; }
}  // namespace video
namespace video { void SetEndOfInputHandler(void (*)()) {} }
