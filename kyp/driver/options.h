// Options of the command line and of the environment variable KYP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyp {

bool FindOption(std::string_view word, std::string& text, uint8_t& value, uint8_t modulus);
void ParseOptions(std::string& text);
void CheckHostCall();
void ReadColorVariable();
// Number rule: decimal or "$" hexadecimal, optional sign, whole text.
bool ConvertNumber(std::string_view text, int64_t& result);
// Parameters: words separated by characters up to 32.
int ParameterCount(std::string_view text);
std::string Parameter(std::string_view text, int n);  // 1-based; "" if none
// Position (1-based) where parameter n's text starts, 0 if none.
size_t ParameterPosition(std::string_view text, int n);
void RemoveParameter(std::string& text, int n);

}  // namespace kyp
