/*
 * Locates the settings block by searching an open file for the signature in front of it, then
 * reads the block or overwrites it in place. ReadSettingsBlock hands out the offset that
 * WriteSettingsBlock later needs, so a caller reads first and keeps that number. File offsets are
 * held in 32 bits.
 */
#include "kyp-cfg/block_in_file.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace kypcfg {
namespace {

constexpr size_t kChunk = 64 * 1024;

// Searches the whole file chunk by chunk; a chunk starts with the last
// signature-length-minus-one bytes of the one before, so a signature that
// straddles two chunks is found.
BlockSearch FindSignature(dos::File& file, uint32_t& signatureAt) {
  const auto signature = kyp::SettingsSignature();
  // With a 16-byte signature 15 bytes are kept: too few for a whole match, enough for the start of
  // one.
  const size_t keep = signature.size() - 1;
  std::vector<uint8_t> window;
  uint32_t windowStart = 0;  // file offset of window[0]
  std::vector<uint8_t> chunk(kChunk);
  if (file.Seek(0) != dos::kOk) return BlockSearch::kReadError;
  for (;;) {
    size_t done = 0;
    if (file.Read(chunk.data(), chunk.size(), done) != dos::kOk) return BlockSearch::kReadError;
    if (done == 0) return BlockSearch::kNoSignature;
    window.insert(window.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(done));
    auto hit = std::search(window.begin(), window.end(),
                           std::boyer_moore_horspool_searcher(signature.begin(), signature.end()));
    if (hit != window.end()) {
      // A signature at 65529 is missed in the first 65536 bytes; 65521 are dropped, the next hit
      // is at index 8, and 65521 + 8 = 65529.
      signatureAt = windowStart + static_cast<uint32_t>(hit - window.begin());
      return BlockSearch::kFound;
    }
    if (window.size() > keep) {
      size_t drop = window.size() - keep;
      window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(drop));
      windowStart += static_cast<uint32_t>(drop);
    }
  }
}

}  // namespace

BlockSearch ReadSettingsBlock(dos::File& file, uint32_t& offset,
                              std::array<uint8_t, kyp::kSettingsBlockSize>& bytes) {
  uint32_t signatureAt = 0;
  BlockSearch found = FindSignature(file, signatureAt);
  if (found != BlockSearch::kFound) return found;
  offset = signatureAt + static_cast<uint32_t>(kyp::SettingsSignature().size());
  size_t done = 0;
  // The search has read past the signature, so the position must be set back to the block.
  if (file.Seek(offset) != dos::kOk || file.Read(bytes.data(), bytes.size(), done) != dos::kOk ||
      done != bytes.size())
    return BlockSearch::kReadError;
  return BlockSearch::kFound;
}

bool WriteSettingsBlock(dos::File& file, uint32_t offset,
                        const std::array<uint8_t, kyp::kSettingsBlockSize>& bytes) {
  size_t done = 0;
  // A failed seek stops before the write, which would otherwise land wherever the file position
  // stood.
  return file.Seek(offset) == dos::kOk &&
         file.Write(bytes.data(), bytes.size(), done) == dos::kOk && done == bytes.size();
}

}  // namespace kypcfg
