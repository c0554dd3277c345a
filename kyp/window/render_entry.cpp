// Placeholder until this module is written.
#include "kyp/window/render_entry.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

std::string RenderEntry(uint16_t, bool, bool, uint16_t) { return {}; }
std::string LetterPrefix(uint16_t) { return {}; }
void PageLine(uint16_t, int, bool) {}
void PlainLine(uint16_t, int, bool) {}
void HighlightedLine(uint16_t, int, bool) {}

}  // namespace kyp
