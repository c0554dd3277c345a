/*
 * Reads characters and attributes back from video memory, or fills it with a pattern. Text comes
 * from a Snapshot copy, AttrAt reads the live cells, and the 1-based calls subtract one and use
 * the 0-based ones.
 */
#include "tests/support/screen_text.h"

namespace kyptest {

std::string CellText(int row, int column, int length) {
  return CellText(Snapshot(), row, column, length);
}

std::string CellText(std::span<const video::Cell> cells, int row, int column, int length) {
  std::string s;
  // The current width applies to earlier cells too: with 80 columns, row 2, column 5 is cell 165.
  const auto first = static_cast<size_t>(row * video::Columns() + column);
  for (size_t k = 0; k < static_cast<size_t>(length); ++k) s += static_cast<char>(cells[first + k].ch);
  return s;
}

uint8_t AttrAt(int row, int column) { return video::VideoMemory()[row * video::Columns() + column].attr; }

std::string RowText(int y) {
  std::string text = CellText(y - 1, 0, video::Columns());
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  return text.erase(text.find_last_not_of(' ') + 1);
}

uint8_t AttrAtXY(int x, int y) { return AttrAt(y - 1, x - 1); }

std::vector<video::Cell> Snapshot() {
  const int cells = (video::RowsMinusOne() + 1) * video::Columns();
  return std::vector<video::Cell>(video::VideoMemory(), video::VideoMemory() + cells);
}

bool SameCells(const std::vector<video::Cell>& a, const std::vector<video::Cell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
  }
  return true;
}

void FillPattern() {
  const int cells = (video::RowsMinusOne() + 1) * video::Columns();
  video::Cell* memory = video::VideoMemory();
  for (int i = 0; i < cells; ++i) {
    // 43 and 7 share no factor, so a character and attribute pair recurs only after 301 cells.
    memory[i].ch = static_cast<uint8_t>('0' + i % 43);
    memory[i].attr = static_cast<uint8_t>(1 + i % 7);
  }
}

}  // namespace kyptest
