// Helpers for tests of KYP's own code: byte fixtures in the record buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "kyp/base/run_state.h"

namespace kyptest {

// The worked example: c:\dos, c:\dos\temp, c:\util; d:\work; history
// d:\work, c:\dos\temp.
inline const std::vector<uint8_t> kWorkedExample = {
    0x01, 0xFF, 0xFF, 0x02, 'c', ':',                   // 0  c:
    0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',              // 6  dos
    0x08, 0x06, 0x00, 0x04, 't', 'e', 'm', 'p',         // 13 temp
    0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',         // 21 util
    0x01, 0xFF, 0xFF, 0x02, 'd', ':',                   // 29 d:
    0x04, 0x1D, 0x00, 0x04, 'w', 'o', 'r', 'k',         // 35 work
    0x00, 0x23, 0x00, 0x01, 'd',                        // 43 history d:\work
    0x00, 0x0D, 0x00, 0x01, 'c',                        // 48 history c:\dos\temp
};

// Puts bytes into a record buffer of full capacity.
inline void LoadBuffer(const std::vector<uint8_t>& bytes) {
  kyp::run.RecordBuffer.assign(kyp::kBufferCapacity, 0);
  std::copy(bytes.begin(), bytes.end(), kyp::run.RecordBuffer.begin());
  kyp::run.UsedSize = static_cast<uint16_t>(bytes.size());
}

inline std::vector<uint8_t> BufferBytes() {
  return std::vector<uint8_t>(kyp::run.RecordBuffer.begin(),
                              kyp::run.RecordBuffer.begin() + kyp::run.UsedSize);
}

}  // namespace kyptest
