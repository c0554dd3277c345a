// Case folding of DOS names: only the letters A-Z and a-z change.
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

}  // namespace kyp
