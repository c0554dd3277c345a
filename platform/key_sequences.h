// The tables behind the key decoder.  Adding a key is adding a row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace video {

// Modifier bits of an xterm parameter (value - 1), as the tables use them.
enum KeyModifier : uint8_t { kModShift = 1, kModAlt = 2, kModCtrl = 4 };

struct KeySequence {
  std::string_view bytes;  // unmodified form, e.g. "\x1b[A" or "\x1bOP"
  uint8_t scan;
  uint8_t modifiers;       // implied by the sequence itself (rxvt forms)
};

// A modified key that the BIOS reports under a scan code of its own.
struct ModifiedScan {
  uint8_t scan;
  uint8_t modifier;  // one KeyModifier
  uint8_t result;
};

struct SingleByteKey {
  uint8_t byte;
  uint8_t ch;
  uint8_t scan;
};

std::span<const KeySequence> KeySequences();
std::span<const ModifiedScan> ModifiedScans();
std::span<const SingleByteKey> SingleByteKeys();

}  // namespace video
