// One line of the selection window or of a printed tree.
#pragma once

#include <cstdint>
#include <string>

namespace kyp {

std::string RenderEntry(uint16_t offset, bool graphics, bool upperCase, uint16_t item);
// What RenderEntry gives without graphics outside HistoryMode and
// SubtreeMode, appended to out; LastPath is left as it is.
void AppendPlainPath(uint16_t offset, bool upperCase, std::string& out);
std::string LetterPrefix(uint16_t item);
// Line forms of the list window.
void PageLine(uint16_t item, int row, bool letters);
void PlainLine(uint16_t item, int row, bool letters);
void HighlightedLine(uint16_t item, int row, bool letters);

}  // namespace kyp
