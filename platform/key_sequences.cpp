/*
 * Holds three constant tables for turning terminal input into BIOS keys and hands each out as a
 * read-only span. An escape sequence gives a scan code plus the modifiers it implies; scan code
 * and modifier together may then give another scan code; a lone byte gives a character and scan
 * code directly. For example "\x1b[1;5D" has parameter 5, so its modifier bits are 5 - 1 = 4,
 * kModCtrl; reduced to "\x1b[D" it gives kLeft, and the second table turns kLeft with kModCtrl
 * into kCtrlLeft. The arrays have static storage, so the spans and the string views in them stay
 * valid for the whole run.
 */
#include "platform/key_sequences.h"

#include <array>

#include "platform/bios_keys.h"

namespace video {
namespace {

using namespace bios;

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
    ModifiedScan{kLeft, kModCtrl, kCtrlLeft},  ModifiedScan{kRight, kModCtrl, kCtrlRight},
    ModifiedScan{kEnd, kModCtrl, kCtrlEnd},   ModifiedScan{kPgDn, kModCtrl, kCtrlPgDn},
    ModifiedScan{kHome, kModCtrl, kCtrlHome},  ModifiedScan{kPgUp, kModCtrl, kCtrlPgUp},
    ModifiedScan{kUp, kModCtrl, kCtrlUp},    ModifiedScan{kDown, kModCtrl, kCtrlDown},
    ModifiedScan{kIns, kModCtrl, kCtrlIns},   ModifiedScan{kDel, kModCtrl, kCtrlDel},
    ModifiedScan{kF1, kModShift, ShiftF(1)},   ModifiedScan{kF2, kModShift, ShiftF(2)},
    ModifiedScan{kF3, kModShift, ShiftF(3)},   ModifiedScan{kF4, kModShift, ShiftF(4)},
    ModifiedScan{kF5, kModShift, ShiftF(5)},   ModifiedScan{kF6, kModShift, ShiftF(6)},
    ModifiedScan{kF7, kModShift, ShiftF(7)},   ModifiedScan{kF8, kModShift, ShiftF(8)},
    ModifiedScan{kF9, kModShift, ShiftF(9)},   ModifiedScan{kF10, kModShift, ShiftF(10)},
    ModifiedScan{kF1, kModCtrl, CtrlF(1)},    ModifiedScan{kF2, kModCtrl, CtrlF(2)},
    ModifiedScan{kF3, kModCtrl, CtrlF(3)},    ModifiedScan{kF4, kModCtrl, CtrlF(4)},
    ModifiedScan{kF5, kModCtrl, CtrlF(5)},    ModifiedScan{kF6, kModCtrl, CtrlF(6)},
    ModifiedScan{kF7, kModCtrl, CtrlF(7)},    ModifiedScan{kF8, kModCtrl, CtrlF(8)},
    ModifiedScan{kF9, kModCtrl, CtrlF(9)},    ModifiedScan{kF10, kModCtrl, CtrlF(10)},
    ModifiedScan{kF1, kModAlt, AltF(1)},     ModifiedScan{kF2, kModAlt, AltF(2)},
    ModifiedScan{kF3, kModAlt, AltF(3)},     ModifiedScan{kF4, kModAlt, AltF(4)},
    ModifiedScan{kF5, kModAlt, AltF(5)},     ModifiedScan{kF6, kModAlt, AltF(6)},
    ModifiedScan{kF7, kModAlt, AltF(7)},     ModifiedScan{kF8, kModAlt, AltF(8)},
    ModifiedScan{kF9, kModAlt, AltF(9)},     ModifiedScan{kF10, kModAlt, AltF(10)},
};

// Bytes whose BIOS pair differs from (byte, 0).  The BIOS gives 08h for
// Backspace, which terminals send as 7Fh; NUL is Ctrl-2.
constexpr std::array kSingleBytes = {
    SingleByteKey{0x00, 0x00, kCtrl2}, SingleByteKey{0x08, 0x08, kBackspace},
    SingleByteKey{0x09, 0x09, kTab}, SingleByteKey{0x0D, 0x0D, kEnter},
    SingleByteKey{0x0A, 0x0A, kEnter}, SingleByteKey{0x1B, 0x1B, kEsc},
    SingleByteKey{0x7F, 0x08, kBackspace},
};

}  // namespace

// Each byte string stands in the table once and none is the beginning of another, so the order of
// rows does not matter; a new row should keep that. Case counts: "\x1b[A" is plain Up, "\x1b[a" is
// Up with Shift. A hex digit straight after \x1b in a literal would be read as part of the escape.
std::span<const KeySequence> KeySequences() { return kSequences; }
// A row matches one modifier bit, so Ctrl and Shift together (4 + 1 = 5) equal no row's modifier.
// The cursor block has rows for Ctrl alone, F1 to F10 for Shift, Ctrl and Alt. "\x1b[5;2~" is PgUp
// with Shift, which has no row, so it stays kPgUp.
std::span<const ModifiedScan> ModifiedScans() { return kModified; }
// A byte without a row stands for itself with scan code 0: 'a' is (61h, 0). NUL needs its row
// because TakeKey takes a pair of two zeros for no key at all. 1Bh is also the first byte of every
// escape sequence, so this row is for an ESC that starts none.
std::span<const SingleByteKey> SingleByteKeys() { return kSingleBytes; }

}  // namespace video
