/*
 * Joins words into one command line, finds and removes single words in it, and converts numbers.
 * JoinWords writes the quoting that WordEnd recognises and Parameter takes off again.
 * ParameterCount, Locate and InQuotedWord all skip separators and then jump by WordEnd, so they
 * agree on where words start and end. Nothing is remembered between calls, so a position is valid
 * only until the text changes.
 */
#include "kyp/base/parameters.h"

#include <utility>

namespace kyp {

namespace {

// The cast matters where char is signed: bytes above 7Fh would be negative there and count as
// separators.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The closing quote of the quoted word that starts at i, or npos: a
// doubled quote inside is a quote of the word.
size_t ClosingQuote(std::string_view text, size_t i) {
  // In "a""b" the quote at index 2 has another behind it, so the search goes on at 4 and returns
  // 5.
  for (size_t q = text.find('"', i + 1); q != std::string_view::npos; q = text.find('"', q + 2)) {
    if (q + 1 >= text.size() || text[q + 1] != '"') return q;
  }
  return std::string_view::npos;
}

// The end of the word that starts at i: a word in double quotes (an
// argument that holds blanks) runs to its closing quote.
size_t WordEnd(std::string_view text, size_t i) {
  if (text[i] == '"') {
    const size_t close = ClosingQuote(text, i);
    // A word ends at its closing quote even if no separator follows. Without a closing quote, the
    // word ends at the next separator like an unquoted one.
    if (close != std::string_view::npos) return close + 1;
  }
  while (i < text.size() && !IsSeparator(text[i])) ++i;
  return i;
}

bool NeedsQuotes(std::string_view word) {
  for (char c : word)
    if (IsSeparator(c) || c == '"') return true;
  return false;
}

// Start (0-based) and length of parameter n, or npos.
std::pair<size_t, size_t> Locate(std::string_view text, int n) {
  size_t i = 0;
  // k numbers the words from 1, so an n below 1 matches none and gives npos.
  for (int k = 1; i < text.size(); ++k) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    i = WordEnd(text, i);
    if (k == n) return {start, i - start};
  }
  return {std::string_view::npos, 0};
}

}  // namespace

std::string JoinWords(std::span<const std::string> words) {
  std::string text;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!text.empty()) text += ' ';
    if (!NeedsQuotes(word)) {
      text += word;
      continue;
    }
    text += '"';
    // Both branches must have the same type; the view of c stays valid because c lives until the
    // append is done.
    for (char c : word) text += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
    text += '"';
  }
  return text;
}

int ParameterCount(std::string_view text) {
  int count = 0;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i >= text.size()) break;
    ++count;
    i = WordEnd(text, i);
  }
  return count;
}

std::string Parameter(std::string_view text, int n) {
  auto [start, length] = Locate(text, n);
  if (start == std::string_view::npos) return {};
  const std::string_view word = text.substr(start, length);
  // "" alone stays a word of its own: a parameter is never empty.
  if (word.size() <= 2 || word.front() != '"' || ClosingQuote(word, 0) != word.size() - 1) return std::string(word);
  // Only a complete quoted word gets here. From "a""b" the loop takes a, then one quote while
  // skipping its double, then b.
  std::string inner;
  for (size_t i = 1; i + 1 < word.size(); ++i) {
    inner += word[i];
    if (word[i] == '"') ++i;  // the second of a doubled quote
  }
  return inner;
}

size_t ParameterPosition(std::string_view text, int n) {
  auto [start, length] = Locate(text, n);
  return start == std::string_view::npos ? 0 : start + 1;
}

void RemoveParameter(std::string& text, int n) {
  auto [start, length] = Locate(text, n);
  // The blanks around the word stay, and later words move down by one number: "a b c" without word
  // 2 is "a  c", where c is now word 2.
  if (start != std::string_view::npos) text.erase(start, length);
}

bool InQuotedWord(std::string_view text, size_t at) {
  for (size_t i = 0; i < text.size() && i <= at;) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i >= text.size() || i > at) break;
    const size_t end = WordEnd(text, i);
    // The length test rules out a lone quote, which would be first and last character at once. A
    // position on either quote counts as inside.
    if (at < end) return text[i] == '"' && end - i >= 2 && text[end - 1] == '"';
    i = end;
  }
  return false;
}

// On failure result keeps its old value. "$1F" gives 1 * 16 + 15 = 31 and "-$10" gives -16; a
// blank behind the number makes it fail.
bool ConvertNumber(std::string_view text, int64_t& result) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  size_t digits = 0;
  if (i < text.size() && text[i] == '$') {
    for (++i; i < text.size(); ++i, ++digits) {
      int v = HexValue(text[i]);
      if (v < 0) return false;
      magnitude = magnitude * 16 + static_cast<uint64_t>(v);
      if (magnitude > 0xFFFFFFFFull) return false;
    }
  } else {
    for (; i < text.size(); ++i, ++digits) {
      if (!IsDigit(text[i])) return false;
      magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
      // Checked at each digit, so magnitude cannot overflow. The limit applies before the sign:
      // 2147483647 passes, but -2147483648 is refused, while hexadecimal reaches $FFFFFFFF.
      if (magnitude >= 0x80000000ull) return false;
    }
  }
  // Catches empty text as well as a sign or "$" with nothing behind it.
  if (digits == 0) return false;
  result = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace kyp
