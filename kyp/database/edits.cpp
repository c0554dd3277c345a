// Placeholder until this module is written.
#include "kyp/database/edits.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

// The default result has missing 0 but found 0xFFFF, so it names no record; the path is left as it
// came.
LookupResult LookupPath(std::string&) { return {}; }
std::string ListDatabaseDrives() { return {}; }
void AddDirRecord(uint16_t, std::string_view, bool) {}
void RemoveDirRecord(uint16_t, bool) {}
void RenameDirRecord(uint16_t, std::string_view) {}
void SwapAdjacentBlocks(uint16_t, uint16_t, uint16_t) {}

}  // namespace kyp
