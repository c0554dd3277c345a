// Lookups and edits of the record buffer that keep every invariant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyp {

struct LookupResult {
  uint8_t missing = 0;       // trailing components not found (0 = all found)
  uint16_t found = 0xFFFF;   // deepest component found (when the root was)
};

// path: full lower-case path; on return it holds the last component.
LookupResult LookupPath(std::string& path);
std::string ListDatabaseDrives();
// False when nothing was added: no room, or a path longer than a DOS path.
bool AddDirRecord(uint16_t parent, std::string_view name, bool announce);
void RemoveDirRecord(uint16_t offset, bool announce);
// False when nothing changed: no room, or a path below it would grow longer
// than a DOS path.
bool RenameDirRecord(uint16_t offset, std::string_view newName);
// Whether the directory can take a name of that length with every path
// below it still a DOS path.
bool RenameFits(uint16_t offset, size_t newNameLength);
void SwapAdjacentBlocks(uint16_t lo, uint16_t mid, uint16_t hi);

}  // namespace kyp
