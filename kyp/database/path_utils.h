// Drive classification, canonical roots, path expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kyp/base/letter_case.h"

namespace kyp {

// 0 removable, 1 fixed, else the DOS error code for the drive.
uint8_t DriveTypeCode(char letter);
// "c:" for a plain drive, "c:\work" for a substitute, "\\server\share" for a
// network drive; a string that starts with a blank for a missing drive.
std::string TrueRoot(char letter);
// Absolute lower-case path ("..." climbs, "c:" gives "c:*").
std::string ExpandPath(std::string_view typed);
// The same on the true name of a substitute drive ("c:\work\x" for "s:\x"),
// as the directory commands name what they change.
std::string ExpandPathWithTrueNames(std::string_view typed);
bool DriveActive(char letter);

// Index of a drive letter in run.DriveIdentityTable (0 for a), or -1.
int DriveIndex(char letter);

}  // namespace kyp
