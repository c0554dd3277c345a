// Placeholder until this module is written.
#include "kyp/driver/options.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

bool FindOption(std::string_view, std::string&, uint8_t&, uint8_t) { return false; }
void ParseOptions(std::string&) {}
void CheckHostCall() {}
void ReadColorVariable() {}
bool ConvertNumber(std::string_view, int64_t&) { return false; }
int ParameterCount(std::string_view) { return 0; }
std::string Parameter(std::string_view, int) { return {}; }
size_t ParameterPosition(std::string_view, int) { return 0; }
void RemoveParameter(std::string&, int) {}

}  // namespace kyp
