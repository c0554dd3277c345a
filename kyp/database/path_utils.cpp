// Placeholder until this module is written.
#include "kyp/database/path_utils.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void LowerCase(std::string&) {}
void UpperCase(std::string&) {}
std::string Lower(std::string_view s) { return std::string(s); }
std::string Upper(std::string_view s) { return std::string(s); }
uint8_t DriveTypeCode(char) { return 15; }
std::string TrueRoot(char) { return " "; }
std::string ExpandPath(std::string_view s) { return std::string(s); }
bool DriveActive(char) { return false; }
int DriveIndex(char) { return -1; }

}  // namespace kyp
