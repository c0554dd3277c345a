// Key codes and the hidden cursor shape shared by the window and its commands.
#pragma once

#include <cstdint>

namespace kyp {

inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kDel = 0x7F;
inline constexpr uint16_t kHiddenCursor = 0x2607;  // start line 6 with bit 5: off

}  // namespace kyp
