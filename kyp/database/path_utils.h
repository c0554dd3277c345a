// Drive classification, canonical roots, path expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kyp/base/letter_case.h"

namespace kyp {

// What a drive answers to the removable-media query.
enum class DriveType : uint8_t {
  kRemovable = 0,
  kFixed = 1,
  // Any other value is the DOS error code of the query (dos::kInvalidDrive
  // for a letter that names no drive).
};
DriveType DriveTypeCode(char letter);
// Removable or fixed: the drive is there to be read.
inline bool Answers(DriveType type) { return type == DriveType::kRemovable || type == DriveType::kFixed; }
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
