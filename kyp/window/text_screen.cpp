// Placeholder until this module is written.
#include "kyp/window/text_screen.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

bool DesqviewPresent() { return false; }
void InitScreen() {}
void WriteCells(std::string_view, int, int, uint8_t) {}
void CopyScreenRect(bool, int, int, int, int) {}
void UseWindowColours() {}
void UseBarColours() {}
void ClosePopup() {}

}  // namespace kyp
