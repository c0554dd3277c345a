// What the PC BIOS keyboard service reports: scan codes of the keys, the
// codes it gives extended keys held with Ctrl, Shift or Alt, and the shift
// flags at 0040:0017.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bios {

// Keys of the main block.
inline constexpr uint8_t kEsc = 0x01, kCtrl2 = 0x03, kBackspace = 0x0E, kTab = 0x0F,
                         kEnter = 0x1C;

// Extended keys (character 0).  Shift-Tab is kTab with character 0.
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F,
                         kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B,
                         kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51,
                         kIns = 0x52, kDel = 0x53;

// Extended keys held with Ctrl that have a scan code of their own.
inline constexpr uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75,
                         kCtrlPgDn = 0x76, kCtrlHome = 0x77, kCtrlPgUp = 0x84,
                         kCtrlUp = 0x8D, kCtrlDown = 0x91, kCtrlIns = 0x92, kCtrlDel = 0x93;

// F1 to F10 with Shift, Ctrl or Alt: three runs of ten codes.
constexpr uint8_t ShiftF(int n) { return static_cast<uint8_t>(0x54 + n - 1); }
constexpr uint8_t CtrlF(int n) { return static_cast<uint8_t>(0x5E + n - 1); }
constexpr uint8_t AltF(int n) { return static_cast<uint8_t>(0x68 + n - 1); }

// The scan code of a letter key, which is also what Alt with the letter
// reports (with character 0).  'A' to 'Z' only.
constexpr uint8_t LetterScan(char letter) {
  constexpr std::array<uint8_t, 26> kLetters = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  return kLetters[static_cast<std::size_t>(letter - 'A')];
}

// Shift flags (0040:0017).
inline constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrlFlag = 0x04,
                         kAltFlag = 0x08;

}  // namespace bios
