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
using C = WindowCommand;

// Scan code of an extended key -> command code.
constexpr std::array<std::pair<uint8_t, WindowCommand>, 22> kExtendedKeys{{
    {bios::kTab, C::kPreviousSibling},  // Shift-Tab
    {LetterScan('E'), C::kExternalProgram},
    {LetterScan('R'), C::kRemove},
    {LetterScan('T'), C::kToTop},
    {LetterScan('P'), C::kPrint},
    {LetterScan('S'), C::kRescan},
    {LetterScan('G'), C::kToggleGraphics},
    {LetterScan('L'), C::kToggleHighlight},
    {LetterScan('C'), C::kCentre},
    {LetterScan('N'), C::kRename},
    {LetterScan('M'), C::kMakeDirectory},
    {bios::kHome, C::kFirstEntry},
    {bios::kUp, C::kPreviousEntry},  // with Shift: kPreviousSibling
    {bios::kPgUp, C::kPageUp},
    {bios::kLeft, C::kParent},
    {bios::kRight, C::kNextEntryRight},
    {bios::kEnd, C::kLastEntry},
    {bios::kDown, C::kNextEntry},  // with Shift: kNextSiblingShift
    {bios::kPgDn, C::kPageDown},
    {bios::kDel, C::kDeleteKey},
    {bios::kCtrlLeft, C::kParent},
    {bios::kCtrlRight, C::kNextEntryRight},
}};

// Ctrl-E and Ctrl-X move like Up and Down.
constexpr uint8_t kCtrlE = 0x05, kCtrlX = 0x18;

}  // namespace

CommandKey ReadCommandKey() {
  CommandKey key;
  const uint8_t ch = video::ReadKey();
  if (ch != 0) {
    key.code = ch == kCtrlE ? Code(C::kPreviousEntry) : ch == kCtrlX ? Code(C::kNextEntry) : ch;
    return key;
  }
  if (!video::KeyPressed()) return key;
  const uint8_t scan = video::ReadKey();
  if (scan >= bios::kF1 && scan <= bios::kF10) {
    key.function = true;
    key.code = static_cast<uint8_t>('1' + (scan - bios::kF1));
    return key;
  }
  const bool shift = (video::ShiftFlags() & (bios::kRightShift | bios::kLeftShift)) != 0;
  if (shift && scan == bios::kUp) {
    key.code = Code(C::kPreviousSibling);
    return key;
  }
  if (shift && scan == bios::kDown) {
    key.code = Code(C::kNextSiblingShift);
    return key;
  }
  for (const auto& [code, command] : kExtendedKeys) {
    if (code == scan) key.code = Code(command);
  }
  return key;
}

}  // namespace kyp
