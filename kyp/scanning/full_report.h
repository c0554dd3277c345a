// What a scan that filled the database says: what it left out, and the
// setting that would make room for it.
#pragma once

#include <string>

#include "kyp/scanning/tree_scan.h"

namespace kyp {

// The message of exit code 4 after a scan that filled db; recorded: the
// directories the saved database holds.
std::string DatabaseFullMessage(const DirDatabase& db, const ScanOverflow& overflow, size_t recorded);

}  // namespace kyp
