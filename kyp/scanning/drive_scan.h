// The scan commands: walk whole drives into the database.
#pragma once

#include <string>
#include <string_view>

#include "kyp/scanning/tree_scan.h"

namespace kyp {

inline constexpr std::string_view kDefaultDriveList = " abcdefghijklmnopqrstuvwxyz";

// Returns the letters of the drives whose trees it walked, in that order;
// empty when it recorded nothing.  When the buffer fills, *overflow (if
// given) says what was left out of the drive it filled on.
std::string ScanDrives(DirDatabase& db, std::string_view driveList, ScanOverflow* overflow = nullptr);

}  // namespace kyp
