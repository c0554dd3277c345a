// Placeholder until this module is written.
#include "kyp/window/selection_window.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void SelectionWindow(uint16_t& count) { count = 0; }
CommandKey ReadCommandKey() { return {}; }
uint16_t ListHeight() { return 0; }
bool LettersShown() { return false; }

}  // namespace kyp
