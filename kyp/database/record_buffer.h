// The database file kyp.idx held whole in memory: directory records in tree
// pre-order, then the history records.  Records are named by their offset.
//
// DirRecord:     NamePos(1) Parent(2, LE) L(1) Name(L)   L = 1..12
// HistoryRecord: 0(1)       Target(2, LE) 1(1) DriveTag(1)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyp {

inline constexpr uint32_t kHistoryRecordSize = 5;

// Field access on run.RecordBuffer (no bounds beyond the buffer's capacity).
uint8_t NamePosAt(uint16_t offset);
uint16_t ParentAt(uint16_t offset);  // also the Target of a history record
void SetParentAt(uint16_t offset, uint16_t parent);
uint8_t NameLengthAt(uint16_t offset);
std::string NameAt(uint16_t offset);
// The same name as a view into the buffer (valid until the buffer changes).
std::string_view NameViewAt(uint16_t offset);
bool IsHistoryRecord(uint16_t offset);   // byte 0 is 0
bool IsDriveRoot(uint16_t offset);       // Parent is 0xFFFF
// Offset of the next record (walking rule: p + L + 4), in 32 bits so that a
// damaged length can be seen to run past the end.
uint32_t NextRecord(uint32_t offset);
// Byte access that is safe for any offset (0 beyond the buffer).
uint8_t ByteAt(uint32_t offset);

// Reads the whole open file; the memory check, validity check and capacity
// rule.  Ends the run with 16 or 8 on failure.
void LoadDatabase();
// A 65505-byte buffer, reading at most 65504 bytes of the file when asked.
// Ends with 10 on a read failure.
void LoadDatabaseForScan(bool readFile);
uint16_t FindHistoryStart();
// Full path of a record (a history record: of its Target); sets LastPath.
// Ends with 8 on a name longer than 12.
std::string RecordPath(uint16_t offset);
// Writes the buffer from offset to UsedSize and cuts the file there; nothing
// when DatabaseReadOnly.  Ends with 11 on failure.  When another run saved
// the file since it was loaded (or since a scan began), nothing is written
// and the run is treated as read-only from then on.
void SaveDatabaseFrom(uint16_t offset);

// Ends the run with the corruption message (exit code 8).
[[noreturn]] void ReportCorruptDatabase();

}  // namespace kyp
