// The scan commands: walk whole drives into the database.
#pragma once

#include <string>
#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

inline constexpr std::string_view kDefaultDriveList = " abcdefghijklmnopqrstuvwxyz";

// Returns the letters of the drives whose trees it walked, in that order;
// empty when it recorded nothing.
std::string ScanDrives(DirDatabase& db, std::string_view driveList);

}  // namespace kyp
