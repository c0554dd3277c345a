// Case folding, drive classification, canonical roots, path expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyp {

// One character: only A-Z and a-z are folded.
constexpr char LowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr uint8_t LowerLetter(uint8_t c) {
  return static_cast<uint8_t>(LowerLetter(static_cast<char>(c)));
}
constexpr uint8_t UpperLetter(uint8_t c) {
  return static_cast<uint8_t>(UpperLetter(static_cast<char>(c)));
}

void LowerCase(std::string& s);   // A-Z only
void UpperCase(std::string& s);   // a-z only
std::string Lower(std::string_view s);
std::string Upper(std::string_view s);

// 0 removable, 1 fixed, else the DOS error code for the drive.
uint8_t DriveTypeCode(char letter);
// "c:" for a plain drive, "c:\work" for a substitute, "\\server\share" for a
// network drive; a string that starts with a blank for a missing drive.
std::string TrueRoot(char letter);
// Absolute lower-case path ("..." climbs, "c:" gives "c:*"), with the true
// names of substitute drives when run.ResolveTrueNames is set.
std::string ExpandPath(std::string_view typed);
bool DriveActive(char letter);

// Index of a drive letter in run.DriveIdentityTable (0 for a), or -1.
int DriveIndex(char letter);

}  // namespace kyp
