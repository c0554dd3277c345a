#include "platform/key_sequences.h"

#include <array>

namespace video {
namespace {

constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F,
                  kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B,
                  kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51,
                  kIns = 0x52, kDel = 0x53, kTab = 0x0F;

// xterm, VT220, rxvt and Linux console forms.  Modified xterm forms
// ("\x1b[1;5D", "\x1b[5;2~") are reduced to these before the lookup.
constexpr std::array kSequences = {
    KeySequence{"\x1b[A", kUp, 0},       KeySequence{"\x1bOA", kUp, 0},
    KeySequence{"\x1b[B", kDown, 0},     KeySequence{"\x1bOB", kDown, 0},
    KeySequence{"\x1b[C", kRight, 0},    KeySequence{"\x1bOC", kRight, 0},
    KeySequence{"\x1b[D", kLeft, 0},     KeySequence{"\x1bOD", kLeft, 0},
    KeySequence{"\x1b[H", kHome, 0},     KeySequence{"\x1bOH", kHome, 0},
    KeySequence{"\x1b[1~", kHome, 0},    KeySequence{"\x1b[7~", kHome, 0},
    KeySequence{"\x1b[F", kEnd, 0},      KeySequence{"\x1bOF", kEnd, 0},
    KeySequence{"\x1b[4~", kEnd, 0},     KeySequence{"\x1b[8~", kEnd, 0},
    KeySequence{"\x1b[2~", kIns, 0},     KeySequence{"\x1b[3~", kDel, 0},
    KeySequence{"\x1b[5~", kPgUp, 0},    KeySequence{"\x1b[6~", kPgDn, 0},
    KeySequence{"\x1b[Z", kTab, kModShift},
    KeySequence{"\x1bOP", kF1, 0},       KeySequence{"\x1bOQ", kF2, 0},
    KeySequence{"\x1bOR", kF3, 0},       KeySequence{"\x1bOS", kF4, 0},
    KeySequence{"\x1b[P", kF1, 0},       KeySequence{"\x1b[Q", kF2, 0},
    KeySequence{"\x1b[R", kF3, 0},       KeySequence{"\x1b[S", kF4, 0},
    KeySequence{"\x1b[11~", kF1, 0},     KeySequence{"\x1b[12~", kF2, 0},
    KeySequence{"\x1b[13~", kF3, 0},     KeySequence{"\x1b[14~", kF4, 0},
    KeySequence{"\x1b[15~", kF5, 0},     KeySequence{"\x1b[17~", kF6, 0},
    KeySequence{"\x1b[18~", kF7, 0},     KeySequence{"\x1b[19~", kF8, 0},
    KeySequence{"\x1b[20~", kF9, 0},     KeySequence{"\x1b[21~", kF10, 0},
    KeySequence{"\x1b[[A", kF1, 0},      KeySequence{"\x1b[[B", kF2, 0},
    KeySequence{"\x1b[[C", kF3, 0},      KeySequence{"\x1b[[D", kF4, 0},
    KeySequence{"\x1b[[E", kF5, 0},
    // rxvt: shifted arrows in lower case, control arrows through SS3.
    KeySequence{"\x1b[a", kUp, kModShift},   KeySequence{"\x1b[b", kDown, kModShift},
    KeySequence{"\x1b[c", kRight, kModShift}, KeySequence{"\x1b[d", kLeft, kModShift},
    KeySequence{"\x1bOa", kUp, kModCtrl},    KeySequence{"\x1bOb", kDown, kModCtrl},
    KeySequence{"\x1bOc", kRight, kModCtrl}, KeySequence{"\x1bOd", kLeft, kModCtrl},
};

// What the BIOS reports for keys held with Ctrl, Shift or Alt where it has a
// scan code of its own; keys not listed keep their scan code.
constexpr std::array kModified = {
    ModifiedScan{kLeft, kModCtrl, 0x73},  ModifiedScan{kRight, kModCtrl, 0x74},
    ModifiedScan{kEnd, kModCtrl, 0x75},   ModifiedScan{kPgDn, kModCtrl, 0x76},
    ModifiedScan{kHome, kModCtrl, 0x77},  ModifiedScan{kPgUp, kModCtrl, 0x84},
    ModifiedScan{kUp, kModCtrl, 0x8D},    ModifiedScan{kDown, kModCtrl, 0x91},
    ModifiedScan{kIns, kModCtrl, 0x92},   ModifiedScan{kDel, kModCtrl, 0x93},
    ModifiedScan{kF1, kModShift, 0x54},   ModifiedScan{kF2, kModShift, 0x55},
    ModifiedScan{kF3, kModShift, 0x56},   ModifiedScan{kF4, kModShift, 0x57},
    ModifiedScan{kF5, kModShift, 0x58},   ModifiedScan{kF6, kModShift, 0x59},
    ModifiedScan{kF7, kModShift, 0x5A},   ModifiedScan{kF8, kModShift, 0x5B},
    ModifiedScan{kF9, kModShift, 0x5C},   ModifiedScan{kF10, kModShift, 0x5D},
    ModifiedScan{kF1, kModCtrl, 0x5E},    ModifiedScan{kF2, kModCtrl, 0x5F},
    ModifiedScan{kF3, kModCtrl, 0x60},    ModifiedScan{kF4, kModCtrl, 0x61},
    ModifiedScan{kF5, kModCtrl, 0x62},    ModifiedScan{kF6, kModCtrl, 0x63},
    ModifiedScan{kF7, kModCtrl, 0x64},    ModifiedScan{kF8, kModCtrl, 0x65},
    ModifiedScan{kF9, kModCtrl, 0x66},    ModifiedScan{kF10, kModCtrl, 0x67},
    ModifiedScan{kF1, kModAlt, 0x68},     ModifiedScan{kF2, kModAlt, 0x69},
    ModifiedScan{kF3, kModAlt, 0x6A},     ModifiedScan{kF4, kModAlt, 0x6B},
    ModifiedScan{kF5, kModAlt, 0x6C},     ModifiedScan{kF6, kModAlt, 0x6D},
    ModifiedScan{kF7, kModAlt, 0x6E},     ModifiedScan{kF8, kModAlt, 0x6F},
    ModifiedScan{kF9, kModAlt, 0x70},     ModifiedScan{kF10, kModAlt, 0x71},
};

// Bytes whose BIOS pair differs from (byte, 0).  The BIOS gives 08h for
// Backspace, which terminals send as 7Fh; NUL is Ctrl-2.
constexpr std::array kSingleBytes = {
    SingleByteKey{0x00, 0x00, 0x03}, SingleByteKey{0x08, 0x08, 0x0E},
    SingleByteKey{0x09, 0x09, 0x0F}, SingleByteKey{0x0D, 0x0D, 0x1C},
    SingleByteKey{0x0A, 0x0A, 0x1C}, SingleByteKey{0x1B, 0x1B, 0x01},
    SingleByteKey{0x7F, 0x08, 0x0E},
};

}  // namespace

std::span<const KeySequence> KeySequences() { return kSequences; }
std::span<const ModifiedScan> ModifiedScans() { return kModified; }
std::span<const SingleByteKey> SingleByteKeys() { return kSingleBytes; }

}  // namespace video
