// The settings block inside KYP's executable file.
#pragma once

#include <array>
#include <cstdint>

#include "common/settings_block.h"
#include "platform/dos.h"

namespace kypcfg {

enum class BlockSearch {
  kFound,
  kNoSignature,  // not a KYP built with a settings block
  kReadError,    // a read failed, or fewer than 77 bytes follow the signature
};

// Finds the block behind its signature (the first occurrence in the file)
// and reads its 77 bytes.  offset is the file offset of the block itself.
BlockSearch ReadSettingsBlock(dos::File& file, uint32_t& offset,
                              std::array<uint8_t, kyp::kSettingsBlockSize>& bytes);

// Writes the 77 bytes back at offset; false unless all of them were written.
bool WriteSettingsBlock(dos::File& file, uint32_t offset,
                        const std::array<uint8_t, kyp::kSettingsBlockSize>& bytes);

}  // namespace kypcfg
