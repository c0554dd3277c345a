// The database file kyp.idx held whole in memory: directory records in tree
// pre-order, then the history records.  Records are named by their offset.
//
// DirRecord:     NamePos(1) Parent(2, LE) L(1) Name(L)   L = 1..12
// HistoryRecord: 0(1)       Target(2, LE) 1(1) DriveTag(1)
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "kyp/base/run_state.h"

namespace kyp {

inline constexpr uint32_t kHistoryRecordSize = 5;

// Field access on run.RecordBuffer (no bounds beyond the buffer's capacity).
// Inline: every search and listing walks all records through them.

// Byte access that is safe for any offset (0 beyond the buffer).
inline uint8_t ByteAt(uint32_t offset) {
  return offset < run.RecordBuffer.size() ? run.RecordBuffer[offset] : 0;
}
inline uint8_t NamePosAt(uint16_t offset) { return ByteAt(offset); }
// Also the Target of a history record.
inline uint16_t ParentAt(uint16_t offset) {
  return static_cast<uint16_t>(ByteAt(offset + 1u) | (ByteAt(offset + 2u) << 8));
}
void SetParentAt(uint16_t offset, uint16_t parent);
inline uint8_t NameLengthAt(uint16_t offset) { return ByteAt(offset + 3u); }
std::string NameAt(uint16_t offset);
// The same name as a view into the buffer (valid until the buffer changes).
inline std::string_view NameViewAt(uint16_t offset) {
  const std::vector<uint8_t>& b = run.RecordBuffer;
  const size_t start = static_cast<size_t>(offset) + 4;
  if (start > b.size()) return {};
  const size_t length = std::min<size_t>(NameLengthAt(offset), b.size() - start);
  return {reinterpret_cast<const char*>(b.data() + start), length};
}
inline bool IsHistoryRecord(uint16_t offset) { return ByteAt(offset) == 0; }
inline bool IsDriveRoot(uint16_t offset) { return ParentAt(offset) == kNone; }
// Offset of the next record (walking rule: p + L + 4), in 32 bits so that a
// damaged length can be seen to run past the end.
inline uint32_t NextRecord(uint32_t offset) { return offset + ByteAt(offset + 3u) + 4u; }

// Reads the whole open file; the memory check, validity check and capacity
// rule.  Ends the run with 16 or 8 on failure.
void LoadDatabase();
// Where writes to the database file may lead: a removable drive keeps them.
dos::Reach DatabaseReach();
// A 65505-byte buffer, reading at most 65504 bytes of the file when asked.
// Ends with 10 on a read failure.
void LoadDatabaseForScan(bool readFile);
uint16_t FindHistoryStart();
// The bytes the directory records may fill: the scan's limit less a full
// history list, so that a full database still keeps its history.
uint32_t DirectoryRoom();
// The directory records can grow by that many bytes within DirectoryRoom
// and the buffer.
bool DirectoriesCanGrow(uint32_t bytes);
// Full path of a record (a history record: of its Target); sets LastPath.
// Ends with 8 on a name longer than 12.
std::string RecordPath(uint16_t offset);
// Writes the buffer from offset to UsedSize and cuts the file there; nothing
// when DatabaseReadOnly.  Ends with 11 on failure.  When another run saved
// the file since it was loaded (or since a scan began), or the file cannot
// be replaced safely, nothing is written and the run is treated as
// read-only from then on.  A file not open yet is created whole.
void SaveDatabaseFrom(uint16_t offset);
// Saves a history change that HoldHistorySave kept back, if any.  A save
// of the same bytes as the file's is not made.
void SaveHeldChanges();
// The same as the run ends: the wait for the disk may come after the
// directory change.
void SaveHeldChangesAtEnd();

// Ends the run with the corruption message (exit code 8).
[[noreturn]] void ReportCorruptDatabase();

}  // namespace kyp
