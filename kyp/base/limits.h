// The fixed sizes of KYP's texts and buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyp {

inline constexpr uint16_t kNone = 0xFFFF;          // no record
// A DOS path on this host: a record's one-byte NamePos allows no more.
inline constexpr size_t kPathCapacity = 255;
// Texts that are no path: the colour variable, a list of drive letters.
inline constexpr size_t kTextCapacity = 79;
inline constexpr size_t kNameCapacity = 12;
// The command line as KYP holds it (words joined, JoinWords): room for two
// of the longest paths with a command word and options, in any script.
inline constexpr size_t kCommandTailCapacity = 4096;
inline constexpr size_t kDriveIdentityCapacity = 20;  // a DriveIdentityTable entry
inline constexpr size_t kBufferCapacity = 65505;   // record buffer
inline constexpr size_t kScanLimit = 65503;        // UsedSize a scan may reach
inline constexpr size_t kScreenImageSize = 16384;

}  // namespace kyp
