// Terminal input bytes through the key decoder, fed in pieces, with waits
// that run out in between.  Every byte must be settled after the last wait.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/key_decoder.h"

using kypfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the input is cut and where waits expire.
  const unsigned plan = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  video::KeyDecoder decoder;
  video::BiosKey key;
  size_t keys = 0;
  const size_t step = 1 + plan % 7;
  for (size_t at = 0; at < bytes.size(); at += step) {
    decoder.Feed(bytes.substr(at, step));
    while (decoder.Next(key)) ++keys;
    if ((plan & 0x80) && (at / step) % 3 == 2) decoder.Expire();
  }
  decoder.Expire();
  while (decoder.Next(key)) ++keys;
  Check(!decoder.Waiting());
  // No byte makes more than one key (a meta byte or Esc pair makes one).
  Check(keys <= bytes.size());
  video::AltLetterScan(static_cast<uint8_t>(plan));
  return 0;
}
