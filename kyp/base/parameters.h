// Words of a command line, and the number rule of its options.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kyp {

// Number rule: decimal or "$" hexadecimal, optional sign, whole text.
bool ConvertNumber(std::string_view text, int64_t& result);
// The words the shell handed over as one text that the functions below
// read back word for word: joined by blanks, a word holding a blank, a
// control character or a '"' in double quotes with its '"' doubled.  Empty
// words name nothing and are left out.
std::string JoinWords(std::span<const std::string> words);
// Parameters: words separated by characters up to 32; a word in double
// quotes may hold blanks (the quotes are not part of it, "" inside is ").
int ParameterCount(std::string_view text);
std::string Parameter(std::string_view text, int n);  // 1-based; "" if none
// Position (1-based) where parameter n's text starts, 0 if none.
size_t ParameterPosition(std::string_view text, int n);
void RemoveParameter(std::string& text, int n);
// The word in double quotes that holds position at (0-based), if any: its
// text was handed over whole and holds no option.
bool InQuotedWord(std::string_view text, size_t at);

}  // namespace kyp
