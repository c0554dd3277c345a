// Keys as the BIOS delivers them, for scripts that tests (and benchmarks)
// queue on the headless screen.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/screen.h"

namespace kyptest {

// Keys that type something carry their character and leave scan at 0; cursor keys carry character
// 0 and are told apart by scan alone.
struct Key {
  uint8_t ch;
  uint8_t scan = 0;
  uint8_t shift = 0;
};
using Keys = std::vector<Key>;

inline const Key kUp{0, bios::kUp};
inline const Key kDown{0, bios::kDown};
inline const Key kShiftUp{0, bios::kUp, bios::kLeftShift};
inline const Key kShiftDown{0, bios::kDown, bios::kRightShift};
inline const Key kLeft{0, bios::kLeft};
inline const Key kRight{0, bios::kRight};
inline const Key kHome{0, bios::kHome};
inline const Key kEnd{0, bios::kEnd};
inline const Key kPgUp{0, bios::kPgUp};
inline const Key kPgDn{0, bios::kPgDn};
inline const Key kDel{0, bios::kDel};
inline const Key kTab{0x09};
// Same scan code as the Tab key but character 0, while kTab is character 9 with scan 0.
inline const Key kShiftTab{0, bios::kTab};
inline const Key kF1{0, bios::kF1};
inline const Key kEnter{0x0D};
inline const Key kEsc{0x1B};
inline const Key kBackspace{0x08};
// The Alt keys that the window acts on.
inline const Key kAltC{0, bios::LetterScan('C')};
inline const Key kAltE{0, bios::LetterScan('E')};
inline const Key kAltG{0, bios::LetterScan('G')};
inline const Key kAltL{0, bios::LetterScan('L')};
inline const Key kAltM{0, bios::LetterScan('M')};
inline const Key kAltN{0, bios::LetterScan('N')};
inline const Key kAltP{0, bios::LetterScan('P')};
inline const Key kAltR{0, bios::LetterScan('R')};
inline const Key kAltS{0, bios::LetterScan('S')};
inline const Key kAltT{0, bios::LetterScan('T')};

// Each character of text as a key of its own.
inline Keys Typed(std::string_view text) {
  // The cast keeps a byte above 0x7F in the range 128 to 255, and brace initialization would
  // refuse a plain char. Scan and shift stay 0.
  Keys keys;
  for (char c : text) keys.push_back({static_cast<uint8_t>(c)});
  return keys;
}

// The parentheses select the count constructor. n must not be negative, since the cast would turn
// it into a huge size.
inline Keys Times(const Key& k, int n) { return Keys(static_cast<size_t>(n), k); }

// The left side is a copy, so named scripts stay unchanged. A single Key needs braces: Typed("ab")
// + Keys{kEnter} gives three keys.
inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void Push(video::HeadlessBackend* screen, const Keys& keys) {
  for (const Key& k : keys) screen->PushKey(k.ch, k.scan, k.shift);
}

}  // namespace kyptest
