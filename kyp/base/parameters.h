// Words of a command line, and the number rule of its options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyp {

// Number rule: decimal or "$" hexadecimal, optional sign, whole text.
bool ConvertNumber(std::string_view text, int64_t& result);
// Parameters: words separated by characters up to 32.
int ParameterCount(std::string_view text);
std::string Parameter(std::string_view text, int n);  // 1-based; "" if none
// Position (1-based) where parameter n's text starts, 0 if none.
size_t ParameterPosition(std::string_view text, int n);
void RemoveParameter(std::string& text, int n);

}  // namespace kyp
