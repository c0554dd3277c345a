// Byte moves inside the record buffer, shared by the edits.  Every range is
// clipped to the buffer, so a damaged record can never move memory outside.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"

namespace kyp {

inline uint32_t RecordSizeAt(uint32_t offset) { return NextRecord(offset) - offset; }

// UsedSize as far as the buffer really holds it.
inline uint32_t UsedBytes() {
  return std::min<uint32_t>(run.UsedSize, static_cast<uint32_t>(run.RecordBuffer.size()));
}

// Copies count bytes from one offset to another (ranges may overlap).
inline void MoveBytes(uint32_t from, uint32_t to, uint32_t count) {
  const uint32_t capacity = static_cast<uint32_t>(run.RecordBuffer.size());
  if (from >= capacity || to >= capacity) return;
  count = std::min({count, capacity - from, capacity - to});
  std::memmove(run.RecordBuffer.data() + to, run.RecordBuffer.data() + from, count);
}

inline void SetByteAt(uint32_t offset, uint8_t value) {
  if (offset < run.RecordBuffer.size()) run.RecordBuffer[offset] = value;
}

inline void WriteName(uint32_t offset, std::string_view name) {
  SetByteAt(offset + 3, static_cast<uint8_t>(name.size()));
  for (size_t i = 0; i < name.size(); ++i)
    SetByteAt(offset + 4 + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
}

// Byte by byte, a name before a longer one that starts with it.
inline int CompareNames(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace kyp
