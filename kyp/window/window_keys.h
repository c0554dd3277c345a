// Key codes and the hidden cursor shape shared by the window and its commands.
#pragma once

#include <cstdint>

namespace kyp {

inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kDel = 0x7F;
inline constexpr uint16_t kHiddenCursor = 0x2607;  // start line 6 with bit 5: off

// The command code of each key of the window (ReadCommandKey).  A control
// character typed as itself arrives as the command of the same code, so
// Ctrl-D is PgDn and Ctrl-Z is Left.
enum class WindowCommand : uint8_t {
  kMakeDirectory = 0x01,     // Alt-M
  kCentre = 0x03,            // Alt-C
  kPageDown = 0x04,          // PgDn
  kLastEntry = 0x05,         // End
  kToggleGraphics = 0x07,    // Alt-G
  kDeleteCharacter = 0x08,   // Backspace
  kNextSibling = 0x09,       // Tab
  kFirstEntry = 0x0B,        // Home
  kToggleHighlight = 0x0C,   // Alt-L
  kChoose = 0x0D,            // Enter
  kRename = 0x0E,            // Alt-N
  kExternalProgram = 0x0F,   // Alt-E
  kPrint = 0x10,             // Alt-P
  kRemove = 0x12,            // Alt-R
  kRescan = 0x13,            // Alt-S
  kToTop = 0x14,             // Alt-T
  kPageUp = 0x15,            // PgUp
  kNextEntryRight = 0x19,    // Right, Ctrl-Right (as kNextEntry)
  kParent = 0x1A,            // Left, Ctrl-Left
  kAbort = 0x1B,             // Esc
  kNextSiblingShift = 0x1C,  // Shift-Down (as kNextSibling)
  kPreviousSibling = 0x1D,   // Shift-Up, Shift-Tab
  kPreviousEntry = 0x1E,     // Up, Ctrl-E
  kNextEntry = 0x1F,         // Down, Ctrl-X
  kDeleteKey = 0x7F,         // Del (as kDeleteCharacter)
};

constexpr uint8_t Code(WindowCommand c) { return static_cast<uint8_t>(c); }

// How the selection window was left, and so how the search goes on; the
// next opening is told the last one, for where it starts.
enum class WindowOutcome : uint8_t {
  kContinue = ' ',   // not left: the key changed nothing the search sees
  kChosen = kEnter,  // Enter or a menu letter: the highlighted entry is taken
  kNewPass = 'a',    // the query changed: a new pass, the page kept when the count is
  kRedraw = 'n',     // the database or the drive changed: a new pass, drawn in full
  kRemoved = 'r',    // Alt-R: a new pass, opened one entry higher
};

constexpr uint8_t Code(WindowOutcome o) { return static_cast<uint8_t>(o); }

}  // namespace kyp
