// The back end of tests: cells kept for reading, keys from a script.
#include "platform/screen.h"

namespace video {

HeadlessBackend::HeadlessBackend(int rows, int columns) : rows_(rows), columns_(columns) {}

int HeadlessBackend::TerminalRows() { return rows_; }
int HeadlessBackend::TerminalColumns() { return columns_; }

void HeadlessBackend::Present(const std::vector<Cell>& cells, int rows, int, int, bool) {
  shown.assign(cells.begin(), cells.begin() + static_cast<long>(rows) * 80);
  shownRows = rows;
  ++presents;
}

void HeadlessBackend::LineOutput(std::string_view bytes) { lineOutput += bytes; }
void HeadlessBackend::EnterPopupScreen() { ++popupDepth; }
void HeadlessBackend::LeavePopupScreen() { --popupDepth; }

// An empty script is the end of input: no key can ever come.
bool HeadlessBackend::ReadKey(int, uint8_t& ch, uint8_t& scan, uint8_t& shiftFlags) {
  if (next_ >= keys_.size()) return false;
  const Key& k = keys_[next_++];
  if (k.rows > 0) {
    rows_ = k.rows;
    columns_ = k.columns;
    ch = scan = shiftFlags = 0;
    return true;
  }
  ch = k.ch;
  scan = k.scan;
  shiftFlags = k.shift;
  return true;
}

void HeadlessBackend::PushKey(uint8_t ch, uint8_t scan, uint8_t shiftFlags) {
  keys_.push_back({ch, scan, shiftFlags});
}

void HeadlessBackend::PushText(std::string_view text) {
  for (char c : text) PushKey(static_cast<uint8_t>(c));
}

void HeadlessBackend::PushResize(int rows, int columns) {
  keys_.push_back({0, 0, 0, rows, columns});
}

}  // namespace video
