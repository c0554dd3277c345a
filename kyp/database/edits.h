// Lookups and edits of a database's records that keep every invariant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

struct LookupResult {
  uint8_t missing = 0;       // trailing components not found (0 = all found)
  uint16_t found = 0xFFFF;   // deepest component found (when the root was)
};

// path: full lower-case path; on return it holds the last component.
LookupResult LookupPath(const DirDatabase& db, std::string& path);
std::string ListDatabaseDrives(const DirDatabase& db);
// False when nothing was added: no room, or a path longer than a DOS path.
bool AddDirRecord(DirDatabase& db, uint16_t parent, std::string_view name, bool announce);
void RemoveDirRecord(DirDatabase& db, uint16_t offset, bool announce);
// False when nothing changed: no room, or a path below it would grow longer
// than a DOS path.
bool RenameDirRecord(DirDatabase& db, uint16_t offset, std::string_view newName);
// Whether the directory can take a name of that length with every path
// below it still a DOS path.
bool RenameFits(const DirDatabase& db, uint16_t offset, size_t newNameLength);
void SwapAdjacentBlocks(DirDatabase& db, uint16_t lo, uint16_t mid, uint16_t hi);

}  // namespace kyp
