/*
 * Converts the 77-byte settings block to a SettingsBlock and back. Decode and Encode both run the
 * Fields template, one through DecodeIO and Reader, the other through Writer, and each side keeps
 * a cursor that moves on with every field. No offset is passed along, so the order and width of
 * the calls in Fields are the layout. Shipped, the marker check and the signature supply the
 * default values and the two byte patterns that identify a block.
 */
#include "common/settings_block.h"

namespace kyp {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const uint8_t, kSettingsBlockSize> b) : b_(b) {}
  uint8_t Byte() { return b_[pos_++]; }
  uint16_t Word() {
    // Two statements fix the order: inside one expression the compiler could read the high byte
    // first.
    uint16_t lo = Byte();
    uint16_t hi = Byte();
    return static_cast<uint16_t>(lo | (hi << 8));
  }
  template <size_t N>
  void String(FixedString<N>& s) {
    // The length is kept even when it exceeds N, and all N characters are consumed whatever it
    // says, so the next field starts at its fixed offset.
    s.length = Byte();
    for (auto& c : s.chars) c = Byte();
  }

 private:
  std::span<const uint8_t, kSettingsBlockSize> b_;
  size_t pos_ = 0;
};

class Writer {
 public:
  explicit Writer(std::array<uint8_t, kSettingsBlockSize>& b) : b_(b) {}
  void Byte(uint8_t v) { b_[pos_++] = v; }
  void Word(uint16_t v) {
    Byte(static_cast<uint8_t>(v & 0xFF));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  template <size_t N>
  void String(const FixedString<N>& s) {
    Byte(s.length);
    for (auto c : s.chars) Byte(c);
  }
  size_t pos() const { return pos_; }

 private:
  // A reference, so the bytes land in the caller's array, which must outlive the Writer.
  std::array<uint8_t, kSettingsBlockSize>& b_;
  size_t pos_ = 0;
};

// Both directions walk the fields in the one order of the layout.
template <typename IO, typename Block>
void Fields(IO& io, Block& s) {
  // The strings and fillers take 13 + 1 + 33 + 1 + 5 = 53 bytes, which puts BackgroundColor at
  // 0x35. The 19 single bytes from there reach 0x48, and the word and the last three bytes end at
  // 77. Neither cursor is range-checked, so a field added here needs kSettingsBlockSize raised
  // with it.
  io.String(s.ExternalProgram);
  io.Byte(s.Filler0D);
  io.String(s.ExternalParameters);
  io.Byte(s.Filler2F);
  io.String(s.ScanMask);
  io.Byte(s.BackgroundColor);
  io.Byte(s.ForegroundColor);
  io.Byte(s.DefaultCommandLine);
  io.Byte(s.HistorySize);
  io.Byte(s.AutoScanMethod);
  io.Byte(s.IncludeInactiveDrives);
  io.Byte(s.GraphicPaths);
  io.Byte(s.HighlightLine);
  io.Byte(s.CurrentDriveSelection);
  io.Byte(s.MenuChoices);
  io.Byte(s.MaxWindowSize);
  io.Byte(s.ExactMatch);
  io.Byte(s.UpperCaseDisplay);
  io.Byte(s.ShrinkSearch);
  io.Byte(s.HistoryChar);
  io.Byte(s.SubdirMode);
  io.Byte(s.LocalMode);
  io.Byte(s.PopupHeight);
  io.Byte(s.PopupTop);
  io.Word(s.DrawnEntryCount);
  io.Byte(s.HistoryMode);
  io.Byte(s.WaitInWindow);
  io.Byte(s.WindowPlacement);
}

// Reader needs lvalues to assign into; adapt its interface for Fields().
struct DecodeIO {
  Reader r;
  void Byte(uint8_t& v) { v = r.Byte(); }
  void Word(uint16_t& v) { v = r.Word(); }
  template <size_t N>
  void String(FixedString<N>& s) { r.String(s); }
};

}  // namespace

SettingsBlock SettingsBlock::Decode(std::span<const uint8_t, kSettingsBlockSize> bytes) {
  SettingsBlock s;
  DecodeIO io{Reader(bytes)};
  Fields(io, s);
  return s;
}

std::array<uint8_t, kSettingsBlockSize> SettingsBlock::Encode() const {
  std::array<uint8_t, kSettingsBlockSize> out{};
  Writer w(out);
  Fields(w, *this);
  return out;
}

SettingsBlock SettingsBlock::Shipped() {
  SettingsBlock s;
  // The trailing blanks count: Assign stores length 12, not 6, and the parameters below likewise
  // get length 32.
  s.ExternalProgram.Assign("DF.COM      ");
  s.ExternalParameters.Assign("%dir%                           ");
  s.ScanMask.Assign("\\*.*");
  return s;
}

bool HasValidityMarker(std::span<const uint8_t, kSettingsBlockSize> bytes) {
  // The first byte compared is the length of ScanMask, so the same four characters under another
  // length are rejected.
  return bytes[kScanMaskOffset] == 4 && bytes[kScanMaskOffset + 1] == 0x5C &&
         bytes[kScanMaskOffset + 2] == 0x2A && bytes[kScanMaskOffset + 3] == 0x2E &&
         bytes[kScanMaskOffset + 4] == 0x2A;
}

std::array<uint8_t, 16> SettingsSignature() {
  // Built at run time from a shifted copy, so the searched-for bytes never
  // stand in any program's data except in front of the real block.
  static constexpr uint8_t kShifted[16] = {'L', 'Z', 'Q', '.', 'T', 'F', 'U', 'U',
                                           'J', 'O', 'H', 'T', '.', '3', '/', '3'};
  std::array<uint8_t, 16> sig{};
  for (size_t i = 0; i < sig.size(); ++i) sig[i] = static_cast<uint8_t>(kShifted[i] - 1);
  return sig;  // "KYP-SETTINGS-2.2"
}

}  // namespace kyp
