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

// The letters of code page 437 above 7Fh (é, ó, ñ, ü, ß and the like):
// name and speed-search characters beside a to z.  They are not folded.
constexpr bool IsUpperHalfLetter(uint8_t c) {
  return (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5) || (c >= 0xE0 && c <= 0xEB) || c == 0xED ||
         c == 0xEE;
}

void LowerCase(std::string& s);   // A-Z only
void UpperCase(std::string& s);   // a-z only
std::string Lower(std::string_view s);
std::string Upper(std::string_view s);

}  // namespace kyp
