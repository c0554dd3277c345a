#include "kyp/base/settings_image.h"

#include <cstdint>

// The signature "KYP-SETTINGS-2.2" followed by the 77 bytes of the block as
// shipped.  The array is writable initialised data, kept by the linker even
// though nothing names it but this file, and read through a volatile pointer
// so that KYP always sees the bytes loaded from its file.
extern "C" {
__attribute__((used, aligned(2))) uint8_t kyp_settings_image[16 + kyp::kSettingsBlockSize] = {
    'K', 'Y', 'P', '-', 'S', 'E', 'T', 'T', 'I', 'N', 'G', 'S', '-', '2', '.', '2',
    // 00 ExternalProgram: length 12, "DF.COM" and six blanks
    12, 'D', 'F', '.', 'C', 'O', 'M', ' ', ' ', ' ', ' ', ' ', ' ',
    // 0D filler
    0,
    // 0E ExternalParameters: length 32, "%dir%" and 27 blanks
    32, '%', 'd', 'i', 'r', '%', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    // 2F filler
    0,
    // 30 ScanMask "\*.*"
    4, '\\', '*', '.', '*',
    // 35 BackgroundColor .. 43 HistoryChar
    0, 7, '*', 20, 1, 0, 1, 0, 2, 1, 255, 0, 0, 1, '=',
    // 44 SubdirMode .. 47 PopupTop, 48 DrawnEntryCount (word)
    0, 0, 0, 0, 0, 0,
    // 4A HistoryMode, 4B WaitInWindow, 4C WindowPlacement
    0, 1, 'C'};
}

namespace kyp {

SettingsBlock LoadedSettingsBlock() {
  std::array<uint8_t, kSettingsBlockSize> bytes{};
  const volatile uint8_t* image = kyp_settings_image + 16;
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = image[i];
  return SettingsBlock::Decode(bytes);
}

}  // namespace kyp
