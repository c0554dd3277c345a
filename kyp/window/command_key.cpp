// Keys of the selection window as one command byte each.
#include <array>
#include <utility>

#include "kyp/window/selection_window.h"
#include "kyp/window/window_keys.h"
#include "platform/bios_keys.h"
#include "platform/screen.h"

namespace kyp {

namespace {

using bios::LetterScan;
// Scan code of an extended key -> command code.
constexpr std::array<std::pair<uint8_t, WindowCommand>, 22> kExtendedKeys{{
    {bios::kTab, WindowCommand::kPreviousSibling},  // Shift-Tab
    {LetterScan('E'), WindowCommand::kExternalProgram},
    {LetterScan('R'), WindowCommand::kRemove},
    {LetterScan('T'), WindowCommand::kToTop},
    {LetterScan('P'), WindowCommand::kPrint},
    {LetterScan('S'), WindowCommand::kRescan},
    {LetterScan('G'), WindowCommand::kToggleGraphics},
    {LetterScan('L'), WindowCommand::kToggleHighlight},
    {LetterScan('C'), WindowCommand::kCentre},
    {LetterScan('N'), WindowCommand::kRename},
    {LetterScan('M'), WindowCommand::kMakeDirectory},
    {bios::kHome, WindowCommand::kFirstEntry},
    {bios::kUp, WindowCommand::kPreviousEntry},  // with Shift: kPreviousSibling
    {bios::kPgUp, WindowCommand::kPageUp},
    {bios::kLeft, WindowCommand::kParent},
    {bios::kRight, WindowCommand::kNextEntryRight},
    {bios::kEnd, WindowCommand::kLastEntry},
    {bios::kDown, WindowCommand::kNextEntry},  // with Shift: kNextSiblingShift
    {bios::kPgDn, WindowCommand::kPageDown},
    {bios::kDel, WindowCommand::kDeleteKey},
    {bios::kCtrlLeft, WindowCommand::kParent},
    {bios::kCtrlRight, WindowCommand::kNextEntryRight},
}};

// Ctrl-E and Ctrl-X move like Up and Down.
constexpr uint8_t kCtrlE = 0x05, kCtrlX = 0x18;

}  // namespace

// A nonzero character is the key as typed, Ctrl-E and Ctrl-X aside; a 0 announces an extended key,
// whose scan code is the next read. Function keys are tested first, then shifted arrows, then the
// table. A scan code found nowhere returns the key as constructed.
CommandKey ReadCommandKey() {
  CommandKey key;
  const uint8_t ch = video::ReadKey();
  if (ch != 0) {
    key.code = ch == kCtrlE ? Code(WindowCommand::kPreviousEntry) : ch == kCtrlX ? Code(WindowCommand::kNextEntry) : ch;
    return key;
  }
  // A 0 with nothing behind it ends here; otherwise the next read could take an unrelated later
  // key for a scan code.
  if (!video::KeyPressed()) return key;
  const uint8_t scan = video::ReadKey();
  if (scan >= bios::kF1 && scan <= bios::kF10) {
    key.function = true;
    // F1 gives '1' and F9 '9', but F10 gives '1' + 9, which is ':'. Only the function flag tells
    // these codes from typed characters.
    key.code = static_cast<uint8_t>('1' + (scan - bios::kF1));
    return key;
  }
  const bool shift = (video::ShiftFlags() & (bios::kRightShift | bios::kLeftShift)) != 0;
  // The table holds both arrows as plain moves, so the shifted ones must be caught before it.
  if (shift && scan == bios::kUp) {
    key.code = Code(WindowCommand::kPreviousSibling);
    return key;
  }
  if (shift && scan == bios::kDown) {
    key.code = Code(WindowCommand::kNextSiblingShift);
    return key;
  }
  // The loop does not stop at a match: a scan code listed twice would take its later entry.
  for (const auto& [code, command] : kExtendedKeys) {
    if (code == scan) key.code = Code(command);
  }
  return key;
}

}  // namespace kyp
