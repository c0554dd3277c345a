/*
 * Reads and writes a caller's memory with pread and pwrite, which leave the file's own position
 * alone.
 */
#include "platform/posix/caller_memory.h"

#include <unistd.h>

namespace dos::host {

namespace {

// 0x00050010 is descriptor 5, offset 16.
int FileOf(uint32_t address) { return static_cast<int>(address >> 16); }
off_t OffsetOf(uint32_t address) { return static_cast<off_t>(address & 0xFFFF); }

}  // namespace

bool ReadCallerMemory(uint32_t address, uint32_t skip, std::span<char> bytes) {
  // skip is added after the split, so it cannot spill into the descriptor number.
  return pread(FileOf(address), bytes.data(), bytes.size(), OffsetOf(address) + skip) ==
         static_cast<ssize_t>(bytes.size());
}

bool WriteCallerMemory(uint32_t address, std::string_view bytes) {
  return pwrite(FileOf(address), bytes.data(), bytes.size(), OffsetOf(address)) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace dos::host
