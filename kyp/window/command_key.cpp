// Keys of the selection window as one command byte each.
#include <array>
#include <utility>

#include "kyp/window/selection_window.h"
#include "platform/screen.h"

namespace kyp {

namespace {

constexpr uint8_t kShiftUp = 0x48;
constexpr uint8_t kShiftDown = 0x50;

// Scan code of an extended key -> command code.
constexpr std::array<std::pair<uint8_t, uint8_t>, 22> kExtendedKeys{{
    {0x0F, 0x1D},  // Shift-Tab
    {0x12, 0x0F},  // Alt-E
    {0x13, 0x12},  // Alt-R
    {0x14, 0x14},  // Alt-T
    {0x19, 0x10},  // Alt-P
    {0x1F, 0x13},  // Alt-S
    {0x22, 0x07},  // Alt-G
    {0x26, 0x0C},  // Alt-L
    {0x2E, 0x03},  // Alt-C
    {0x31, 0x0E},  // Alt-N
    {0x32, 0x01},  // Alt-M
    {0x47, 0x0B},  // Home
    {0x48, 0x1E},  // Up (Shift-Up: 1Dh)
    {0x49, 0x15},  // PgUp
    {0x4B, 0x1A},  // Left
    {0x4D, 0x19},  // Right
    {0x4F, 0x05},  // End
    {0x50, 0x1F},  // Down (Shift-Down: 1Ch)
    {0x51, 0x04},  // PgDn
    {0x53, 0x7F},  // Del
    {0x73, 0x1A},  // Ctrl-Left
    {0x74, 0x19},  // Ctrl-Right
}};

}  // namespace

CommandKey ReadCommandKey() {
  CommandKey key;
  const uint8_t ch = video::ReadKey();
  if (ch != 0) {
    key.code = ch == 0x05 ? 0x1E : ch == 0x18 ? 0x1F : ch;
    return key;
  }
  if (!video::KeyPressed()) return key;
  const uint8_t scan = video::ReadKey();
  if (scan >= 0x3B && scan <= 0x44) {
    key.function = true;
    key.code = static_cast<uint8_t>(scan - 10);
    return key;
  }
  const bool shift = (video::ShiftFlags() & 0x03) != 0;
  if (shift && scan == kShiftUp) {
    key.code = 0x1D;
    return key;
  }
  if (shift && scan == kShiftDown) {
    key.code = 0x1C;
    return key;
  }
  for (const auto& [code, command] : kExtendedKeys) {
    if (code == scan) key.code = command;
  }
  return key;
}

}  // namespace kyp
