// The scan commands: walk whole drives into the database.
#pragma once

#include <string_view>

namespace kyp {

inline constexpr std::string_view kDefaultDriveList = " abcdefghijklmnopqrstuvwxyz";

void ScanDrives(std::string_view driveList);

}  // namespace kyp
