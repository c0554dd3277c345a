// Loading a database file into its record buffer, saving it back, and the
// walks that every user of the records needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

// Reads the whole open file; the memory check, validity check and capacity
// rule.  Ends the run with 16 or 8 on failure.  With historyStart the walk
// of the check also tells SoundHistoryStart of what was read.
void LoadDatabase(DirDatabase& db, uint32_t* historyStart = nullptr);
// Where writes to the database file may lead: a removable drive keeps them.
dos::Reach DatabaseReach(std::string_view databasePath);
inline dos::Reach DatabaseReach(const DirDatabase& db) { return DatabaseReach(db.DatabasePath); }
// A 65505-byte buffer, reading at most 65504 bytes of the file when asked.
// Ends with 10 on a read failure.
void LoadDatabaseForScan(DirDatabase& db, bool readFile);
uint16_t FindHistoryStart(const DirDatabase& db);
// HistoryStart when every record lies inside UsedSize, every Parent names an
// earlier directory record and every history Target names a directory
// record; kBrokenChain otherwise.
inline constexpr uint32_t kBrokenChain = 0xFFFFFFFE;
uint32_t SoundHistoryStart(const DirDatabase& db);
// The bytes the directory records may fill: the scan's limit less a full
// history list, so that a full database still keeps its history.
uint32_t DirectoryRoom();
// The directory records can grow by that many bytes within DirectoryRoom
// and the buffer.
bool DirectoriesCanGrow(const DirDatabase& db, uint32_t bytes);
// The same, with the database's HistoryStart known to the caller.
bool DirectoriesCanGrow(const DirDatabase& db, uint32_t bytes, uint32_t historyStart);
// Full path of a record (a history record: of its Target).
// Ends with 8 on a name longer than 12.
std::string RecordPath(const DirDatabase& db, uint16_t offset);
// Writes the buffer from offset to UsedSize and cuts the file there; nothing
// when DatabaseReadOnly.  Ends with 11 on failure.  When another run saved
// the file since it was loaded (or since a scan began), or the file cannot
// be replaced safely, nothing is written and the database is treated as
// read-only from then on.  A file not open yet is created whole.
void SaveDatabaseFrom(DirDatabase& db, uint16_t offset);
// Saves a history change that was held back (HistorySave::kHeld), if any.  A save
// of the same bytes as the file's is not made.
void SaveHeldChanges(DirDatabase& db);
// The same as the run ends: the wait for the disk may come after the
// directory change.
void SaveHeldChangesAtEnd(DirDatabase& db);

// Ends the run with the corruption message (exit code 8).
[[noreturn]] void ReportCorruptDatabase(const DirDatabase& db);

// Byte by byte, a name before a longer one that starts with it.
inline int CompareNames(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace kyp
