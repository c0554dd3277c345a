// Depth-first walk of a directory tree on disk.
#pragma once

#include <cstdint>
#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

// kRecord appends the records of a drive being scanned; kAdd records what
// the database lacks below a known directory, each addition saved at once;
// kRescan does the same below a directory whose subdirectories were just
// taken out, and the caller saves once at the end.
enum class ScanMode { kRecord, kAdd, kRescan };

void TreeScan(DirDatabase& db, std::string_view name, std::string_view path, uint8_t namePos,
              uint16_t parent, ScanMode mode, bool recursive, bool showProgress);

// Progress output goes to the screen only when there is a terminal.
bool ProgressShown();

}  // namespace kyp
