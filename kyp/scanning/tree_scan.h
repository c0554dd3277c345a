// Depth-first walk of a directory tree on disk.
#pragma once

#include <cstdint>
#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

enum class ScanMode { kRecord, kAdd };

void TreeScan(DirDatabase& db, std::string_view name, std::string_view path, uint8_t namePos,
              uint16_t parent, ScanMode mode, bool recursive, bool showProgress);

// Progress output goes to the screen only when there is a terminal.
bool ProgressShown();

}  // namespace kyp
