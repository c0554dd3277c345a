// Making, removing and renaming entries of host directories.
#pragma once

#include <cstddef>
#include <string>

#include "platform/posix/host_error.h"

namespace dos::host {

// The longest name that one entry of a host directory can have, in bytes.
inline constexpr size_t kHostNameMax = 255;

HostError MakeHostDirectory(const std::string& path);
HostError RemoveHostDirectory(const std::string& path);  // an empty one
// Never replaces an entry at `to` (kExists): where the file system offers
// no rename that refuses to, `to` is looked up first.
HostError RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace dos::host
