// Terminal input bytes to BIOS keyboard pairs (character, scan code, shift
// flags).  Pure: bytes in, keys out, no terminal and no clock, so the caller
// decides how long a lone Esc may wait for the rest of a sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace video {

struct BiosKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  uint8_t shift = 0;  // 0040:0017 bits: 01h shift, 04h ctrl, 08h alt
  bool operator==(const BiosKey&) const = default;
};

class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  // The next complete key; false when none is complete yet.
  bool Next(BiosKey& key);
  // Bytes are buffered that a longer sequence may still complete.
  bool Waiting() const { return !pending_.empty(); }
  // No more bytes came in time: settle what is buffered (a lone Esc is Esc,
  // a lone meta byte is its Alt key, an unfinished sequence is dropped).
  void Expire();

 private:
  void Decode(bool expired);
  // Each returns the bytes it used from pending_, 0 when it needs more.
  size_t DecodeEscape(bool expired);
  size_t DecodeHighByte(bool expired);
  void Emit(BiosKey key) { ready_.push_back(key); }

  std::string pending_;
  std::deque<BiosKey> ready_;
};

// Scan code of Alt plus a letter (either case); 0 for anything else.
uint8_t AltLetterScan(uint8_t letter);

}  // namespace video
