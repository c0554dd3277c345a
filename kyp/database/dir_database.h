// One directory database: a kyp.idx file and the record buffer that holds
// it whole in memory.  A run may hold several; every operation on records
// takes the one it works on.  Records are named by their offset.
//
// DirRecord:     NamePos(1) Parent(2, LE) L(1) Name(L)   L = 1..12
// HistoryRecord: 0(1)       Target(2, LE) 1(1) DriveTag(1)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kyp/base/limits.h"
#include "platform/dos.h"

namespace kyp {

// Where the fields of a record lie.
inline constexpr uint32_t kNamePosField = 0;     // 0 marks a HistoryRecord
inline constexpr uint32_t kParentField = 1;      // 2 bytes; a HistoryRecord's Target
inline constexpr uint32_t kNameLengthField = 3;  // a HistoryRecord's is 1
inline constexpr uint32_t kNameField = 4;        // a HistoryRecord's DriveTag
inline constexpr uint32_t kRecordHeaderSize = kNameField;
inline constexpr uint32_t kHistoryRecordSize = kRecordHeaderSize + 1;

class DirDatabase {
 public:
  DirDatabase();
  ~DirDatabase();
  DirDatabase(DirDatabase&& other) noexcept;
  DirDatabase& operator=(DirDatabase&& other) noexcept;
  DirDatabase(const DirDatabase&) = delete;
  DirDatabase& operator=(const DirDatabase&) = delete;

  // The record buffer; size() is the capacity.
  std::vector<uint8_t> RecordBuffer;
  uint16_t UsedSize = 0;
  uint16_t LastTouched = 0;   // lowest offset the last edit changed
  bool DatabaseFull = false;  // a scan left records out
  char FullScanDrive = ' ';   // the drive it was scanning then

  // The file.
  std::string DatabasePath;
  bool DatabaseReadOnly = false;
  dos::File DatabaseFile;
  uint64_t LoadedVersion = 0;   // content identity of the file when loaded
  bool BufferFromFile = false;  // RecordBuffer mirrors the file at LoadedVersion
  // A scan's buffer: a digest of the file's directory records when it was
  // loaded (0: not a scan's), which tells a later change of the history only.
  uint64_t ScanBaseDirectories = 0;
  // How many bytes of the open file this run read or last wrote (0: not
  // known); the file is replaced, never written in place, so it still
  // holds them.
  size_t FileBytesSize = 0;
  bool SaveHeld = false;         // the buffer holds a change not yet saved

  // Field access.  Every read goes through ByteAt, so no byte pattern can
  // reach outside the buffer.  Inline: every search and listing walks all
  // records through them.

  // 0 beyond the buffer.
  uint8_t ByteAt(uint32_t offset) const { return offset < RecordBuffer.size() ? RecordBuffer[offset] : 0; }
  uint8_t NamePosAt(uint16_t offset) const { return ByteAt(offset + kNamePosField); }
  // Also the Target of a history record.
  uint16_t ParentAt(uint16_t offset) const {
    return static_cast<uint16_t>(ByteAt(offset + kParentField) | (ByteAt(offset + kParentField + 1u) << 8));
  }
  uint8_t NameLengthAt(uint16_t offset) const { return ByteAt(offset + kNameLengthField); }
  // The first character of the name: a root's drive letter, a history
  // record's DriveTag.
  uint8_t FirstNameByteAt(uint16_t offset) const { return ByteAt(offset + kNameField); }
  std::string NameAt(uint16_t offset) const { return std::string(NameViewAt(offset)); }
  // The same name as a view into the buffer (valid until the buffer changes).
  std::string_view NameViewAt(uint16_t offset) const {
    const size_t start = static_cast<size_t>(offset) + kNameField;
    if (start > RecordBuffer.size()) return {};
    const size_t length = std::min<size_t>(NameLengthAt(offset), RecordBuffer.size() - start);
    return {reinterpret_cast<const char*>(RecordBuffer.data() + start), length};
  }
  bool IsHistoryRecord(uint16_t offset) const { return NamePosAt(offset) == 0; }
  bool IsDriveRoot(uint16_t offset) const { return ParentAt(offset) == kNone; }
  // Offset of the next record (walking rule: p + L + 4), in 32 bits so that
  // a damaged length can be seen to run past the end.
  uint32_t NextRecord(uint32_t offset) const { return offset + ByteAt(offset + kNameLengthField) + kRecordHeaderSize; }
  uint32_t RecordSizeAt(uint32_t offset) const { return NextRecord(offset) - offset; }
  // UsedSize as far as the buffer really holds it.
  uint32_t UsedBytes() const { return std::min<uint32_t>(UsedSize, static_cast<uint32_t>(RecordBuffer.size())); }

  // Writes, clipped to the buffer, so that a damaged record can never move
  // memory outside it.
  void SetByteAt(uint32_t offset, uint8_t value) {
    if (offset < RecordBuffer.size()) RecordBuffer[offset] = value;
  }
  void SetNamePosAt(uint32_t offset, uint8_t namePos) { SetByteAt(offset + kNamePosField, namePos); }
  void SetParentAt(uint32_t offset, uint16_t parent) {
    SetByteAt(offset + kParentField, static_cast<uint8_t>(parent & 0xFF));
    SetByteAt(offset + kParentField + 1u, static_cast<uint8_t>(parent >> 8));
  }
  // The length and the characters.
  void WriteName(uint32_t offset, std::string_view name) {
    SetByteAt(offset + kNameLengthField, static_cast<uint8_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i)
      SetByteAt(offset + kNameField + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
  }
  // Copies count bytes from one offset to another (ranges may overlap).
  void MoveBytes(uint32_t from, uint32_t to, uint32_t count) {
    const uint32_t capacity = static_cast<uint32_t>(RecordBuffer.size());
    if (from >= capacity || to >= capacity) return;
    count = std::min({count, capacity - from, capacity - to});
    std::memmove(RecordBuffer.data() + to, RecordBuffer.data() + from, count);
  }
};

// Every database of the run, oldest first; the end of the run saves what
// each holds back.
const std::vector<DirDatabase*>& RunDatabases();

}  // namespace kyp
