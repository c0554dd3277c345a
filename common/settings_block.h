// The 77-byte block of KYP's built-in defaults, stored in KYP's executable
// and rewritten by KYP-CFG.  Layout (offsets in hex), little-endian:
//   00 ExternalProgram (string 12)   0D filler   0E ExternalParameters (string 32)
//   2F filler   30 ScanMask (string 4, "\*.*" = the validity marker)
//   35 BackgroundColor 36 ForegroundColor 37 DefaultCommandLine 38 HistorySize
//   39 AutoScanMethod 3A IncludeInactiveDrives 3B GraphicPaths 3C HighlightLine
//   3D CurrentDriveSelection 3E MenuChoices 3F MaxWindowSize 40 ExactMatch
//   41 UpperCaseDisplay 42 ShrinkSearch 43 HistoryChar 44 SubdirMode
//   45 LocalMode 46 PopupHeight 47 PopupTop 48 DrawnEntryCount (word)
//   4A HistoryMode 4B WaitInWindow 4C WindowPlacement
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kyp {

inline constexpr size_t kSettingsBlockSize = 77;
inline constexpr size_t kScanMaskOffset = 0x30;

// A length-prefixed string field of fixed capacity.  The bytes behind the
// length are kept as they are, so a block read and written back is unchanged.
template <size_t Capacity>
struct FixedString {
  uint8_t length = 0;
  std::array<uint8_t, Capacity> chars{};

  std::string Text() const {
    size_t n = length > Capacity ? Capacity : length;
    return std::string(reinterpret_cast<const char*>(chars.data()), n);
  }
  void Assign(std::string_view s) {
    size_t n = s.size() > Capacity ? Capacity : s.size();
    for (size_t i = 0; i < n; ++i) chars[i] = static_cast<uint8_t>(s[i]);
    length = static_cast<uint8_t>(n);
  }
};

struct SettingsBlock {
  FixedString<12> ExternalProgram;
  uint8_t Filler0D = 0;
  FixedString<32> ExternalParameters;
  uint8_t Filler2F = 0;
  FixedString<4> ScanMask;
  uint8_t BackgroundColor = 0;
  uint8_t ForegroundColor = 7;
  uint8_t DefaultCommandLine = '*';
  uint8_t HistorySize = 20;
  uint8_t AutoScanMethod = 1;
  uint8_t IncludeInactiveDrives = 0;
  uint8_t GraphicPaths = 1;
  uint8_t HighlightLine = 0;
  uint8_t CurrentDriveSelection = 2;
  uint8_t MenuChoices = 1;
  uint8_t MaxWindowSize = 255;
  uint8_t ExactMatch = 0;
  uint8_t UpperCaseDisplay = 0;
  uint8_t ShrinkSearch = 1;
  uint8_t HistoryChar = '=';
  uint8_t SubdirMode = 0;
  uint8_t LocalMode = 0;
  uint8_t PopupHeight = 0;
  uint8_t PopupTop = 0;
  uint16_t DrawnEntryCount = 0;
  uint8_t HistoryMode = 0;
  uint8_t WaitInWindow = 1;
  uint8_t WindowPlacement = 'C';

  // Field by field, explicit little-endian.
  static SettingsBlock Decode(std::span<const uint8_t, kSettingsBlockSize> bytes);
  std::array<uint8_t, kSettingsBlockSize> Encode() const;
  // The block as shipped.
  static SettingsBlock Shipped();
};

// True when the bytes at 0x30 read 04 5C 2A 2E 2A ("\*.*").
bool HasValidityMarker(std::span<const uint8_t, kSettingsBlockSize> bytes);

// The 16 bytes that stand just before the block in the executable.  KYP-CFG
// finds the block by searching for them; they occur exactly once in kyp.
std::array<uint8_t, 16> SettingsSignature();

}  // namespace kyp
