// Lookups and edits of a database's records that keep every invariant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kyp/database/dir_database.h"

namespace kyp {

inline constexpr uint32_t kNotWalked = 0xFFFFFFFF;

struct LookupResult {
  uint8_t missing = 0;       // trailing components not found (0 = all found)
  uint16_t found = 0xFFFF;   // deepest component found (when the root was)
  // Where the walk met the first history record (UsedSize without one),
  // when a component was missing and it walked that far.
  uint32_t historyStart = kNotWalked;
  // The drive was found under another letter that names the same place.
  bool otherLetter = false;
};

// Where a lookup found a record, so that a lookup one level below it goes
// on from there instead of walking from the start: the record's path as
// components from the leaf (index 0 unused), and the letters of the drive
// roots that the walk passed up to it.  It stays true while records are
// added only after the record.
struct LookupPlace {
  std::vector<std::string> components;
  uint16_t record = 0xFFFF;  // none: no place
  std::string roots;
  // The drive roots the walk passed after the record: where and which.
  std::vector<std::pair<uint32_t, char>> rootsAfter;
};

// path: full lower-case path; on return it holds the last component.
LookupResult LookupPath(const DirDatabase& db, std::string& path);
// The same; when path lies one level below `from`, the walk goes on from
// there.  `reached` becomes the place of the deepest record found when at
// most the last component is missing; otherwise it is no place.
LookupResult LookupPathBelow(const DirDatabase& db, std::string& path, const LookupPlace& from,
                             LookupPlace& reached);
std::string ListDatabaseDrives(const DirDatabase& db);
// What a lookup that walks every directory record notes of the drive roots
// it passes, without the lookup.
void NoteDriveRootsSeen(const DirDatabase& db);
// False when nothing was added: no room, or a path longer than a DOS path.
bool AddDirRecord(DirDatabase& db, uint16_t parent, std::string_view name, bool announce);
// The same, with the database's HistoryStart known to the caller.
bool AddDirRecord(DirDatabase& db, uint16_t parent, std::string_view name, bool announce, uint32_t historyStart);
// keepSelf: only the subdirectories go; the history entries naming the
// directory itself go in either case.
void RemoveDirRecord(DirDatabase& db, uint16_t offset, bool announce, bool keepSelf);
// False when nothing changed: no room, or a path below it would grow longer
// than a DOS path.
bool RenameDirRecord(DirDatabase& db, uint16_t offset, std::string_view newName);
// Whether the directory can take a name of that length with every path
// below it still a DOS path.
bool RenameFits(const DirDatabase& db, uint16_t offset, size_t newNameLength);
void SwapAdjacentBlocks(DirDatabase& db, uint16_t lo, uint16_t mid, uint16_t hi);

}  // namespace kyp
