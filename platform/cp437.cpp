/*
 * Translates between code page 437 bytes and UTF-8, using one table for the upper half and a
 * sorted copy of it for the way back. Outward there are two forms: one draws control bytes as
 * glyphs, the other keeps bytes below 80h. Characters without a byte, and bytes that are no UTF-8,
 * travel inside code page 437 text as four-byte marks; ArgumentToCp437 writes them and
 * MarkedCharacter reads them, so both must agree on the layout. DecodeUtf8 serves the inward
 * functions, which step over a bad byte singly so that their loops advance. The tables are
 * constants, so no call has to come first.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>

namespace dos {

namespace {

// Entry i belongs to byte 80h + i: B3h is entry 51, U+2502. The reverse table is built from this
// one, so a change here alters both directions.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Pictures of the control codes as the PC shows them in video memory.
constexpr std::array<char16_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// 7Fh lies between the ranges of the two tables above.
constexpr char16_t kDeleteGlyph = 0x2302;

// Checks neither surrogates nor the upper limit, which is left to the callers. U+00E9 takes the
// two-byte branch: C0h | 3 and 80h | 29h give C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The upper half from the character to the byte: sorted at compile time,
// so that no run builds it.
struct ReverseEntry {
  char32_t first;
  uint8_t second;
};
class Cp437Reverse {
 public:
  constexpr Cp437Reverse() {
    // The byte is stored beside its character, because sorting loses the position that implied it.
    for (size_t i = 0; i < kUpperHalf.size(); ++i) entries_[i] = {kUpperHalf[i], static_cast<uint8_t>(0x80 + i)};
    std::sort(entries_.begin(), entries_.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.first < b.first; });
  }
  // A binary search that returns end() when the character has no byte, so callers test it as they
  // would a map's iterator.
  const ReverseEntry* find(char32_t cp) const {
    const ReverseEntry* at = std::lower_bound(
        entries_.begin(), entries_.end(), cp, [](const ReverseEntry& e, char32_t c) { return e.first < c; });
    // lower_bound gives the first entry not below cp, which may be a different character, so
    // equality still has to be tested.
    return at != entries_.end() && at->first == cp ? at : end();
  }
  const ReverseEntry* end() const { return entries_.data() + entries_.size(); }
  size_t count(char32_t cp) const { return find(cp) != end() ? 1 : 0; }

 private:
  std::array<ReverseEntry, kUpperHalf.size()> entries_{};
};
constexpr Cp437Reverse kReverse;

const Cp437Reverse& ReverseTable() { return kReverse; }

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  // i must be inside s. On a result of 0, cp may hold a partial value and must not be used.
  auto b = static_cast<uint8_t>(s[i]);
  size_t len;
  char32_t min;
  if (b < 0x80) { cp = b; return 1; }
  // min is the smallest code point that needs this length. It exposes overlong forms: C0 AF
  // decodes to 2Fh, below 80h, and is refused.
  if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

char32_t Cp437CodePoint(uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kUpperHalf[byte - 0x80]};
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x20) AppendUtf8(out, kControlGlyphs[b]);
    else if (b == 0x7F) AppendUtf8(out, kDeleteGlyph);
    else AppendUtf8(out, Cp437CodePoint(b));
  }
  return out;
}

namespace {

constexpr uint8_t kMark = 0x7F;
constexpr size_t kMarkSize = 4;
// A byte that was no UTF-8 is marked as the code point kUndecoded + byte, a
// surrogate that no UTF-8 decodes to, so the mark is told from a character's.
constexpr char32_t kUndecoded = 0xDC00;

// The range starts at DC80h because a byte below 80h decodes as ASCII and so cannot fail.
bool IsUndecoded(char32_t cp) { return cp >= kUndecoded + 0x80 && cp <= kUndecoded + 0xFF; }

void AppendMark(std::string& out, char32_t cp) {
  out += static_cast<char>(kMark);
  // Splits 21 bits into three groups of seven, highest first, with the top bit set in each. U+65E5
  // becomes 7F 81 CB E5.
  for (int shift = 14; shift >= 0; shift -= 7) out += static_cast<char>(0x80 | ((cp >> shift) & 0x7F));
}

// The character of the mark at s[i], or 0 when there is none; a mark cut
// short at the end of s is U+FFFD.
char32_t MarkedCharacter(std::string_view s, size_t i) {
  if (static_cast<uint8_t>(s[i]) != kMark) return 0;
  char32_t cp = 0;
  size_t k = 1;
  for (; k < kMarkSize && i + k < s.size(); ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    // A mark's last three bytes have the top bit set, so a lower one means that this 7Fh is an
    // ordinary character.
    if (b < 0x80) return 0;
    cp = (cp << 7) | (b & 0x7F);
  }
  // k also counts the 7Fh, so k > 1 means that at least one byte of the mark was there before the
  // text ended. A lone 7Fh at the end is no mark.
  if (k < kMarkSize) return k > 1 ? 0xFFFD : 0;
  // Only what ArgumentToCp437 makes: never a control, never a character
  // that has a byte of its own.
  if (IsUndecoded(cp)) return cp;
  // 7F 80 81 9B would give 9Bh, a control, so it is refused and its four bytes are read as
  // ordinary text.
  if (cp < 0xA0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || ReverseTable().count(cp) != 0) return 0;
  return cp;
}

}  // namespace

std::string Cp437TextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (size_t i = 0; i < cp437.size(); ++i) {
    if (const char32_t marked = MarkedCharacter(cp437, i)) {
      if (IsUndecoded(marked))
        out += static_cast<char>(marked - kUndecoded);
      else
        AppendUtf8(out, marked);
      // The loop's own increment adds the last step. For a mark cut short, the minimum stops at
      // the end of the text.
      i += std::min(kMarkSize, cp437.size() - i) - 1;
      continue;
    }
    AppendUtf8(out, Cp437CodePoint(static_cast<uint8_t>(cp437[i])));
  }
  return out;
}

std::string ArgumentToCp437(std::string_view utf8) {
  std::string out;
  const auto& reverse = ReverseTable();
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) {
      // Skips one byte, so the next is tried afresh: C0 AF gives two marks.
      AppendMark(out, kUndecoded + static_cast<uint8_t>(utf8[i++]));
      continue;
    }
    i += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (auto it = reverse.find(cp); it != reverse.end()) {
      out += static_cast<char>(it->second);
    } else {
      AppendMark(out, cp);
    }
  }
  return out;
}

bool HoldsUndecodedBytes(std::string_view cp437) {
  // Tries each 7Fh in turn without skipping marks; the other bytes of a mark are 80h or above, so
  // none is taken for a start.
  for (size_t i = cp437.find(static_cast<char>(kMark)); i != std::string_view::npos;
       i = cp437.find(static_cast<char>(kMark), i + 1)) {
    if (IsUndecoded(MarkedCharacter(cp437, i))) return true;
  }
  return false;
}

std::string DosTextToHost(std::string_view cp437) {
  std::string lines;
  lines.reserve(cp437.size());
  for (size_t i = 0; i < cp437.size(); ++i) {
    // Drops a CR just where an LF follows; a lone CR or one at the end stays. Marks hold neither
    // byte, so this cannot split one.
    if (cp437[i] == '\r' && i + 1 < cp437.size() && cp437[i + 1] == '\n') continue;
    lines += cp437[i];
  }
  return Cp437TextToUtf8(lines);
}

std::string PrintableText(std::string_view utf8, bool keepLineFeeds) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) {
      out += Cp437ToUtf8(utf8.substr(i, 1));
      ++i;
      continue;
    }
    // Has to come before the control test, which would turn the line feed into a glyph.
    if (cp == '\n' && keepLineFeeds) {
      out += '\n';
    } else if (cp < 0x20 || cp == 0x7F) {
      out += Cp437ToUtf8(utf8.substr(i, 1));
    } else if (cp >= 0x80 && cp < 0xA0) {
      // These controls take two bytes in UTF-8, so the code point itself serves as the byte: C2 9B
      // is drawn as the glyph of 9Bh.
      out += Cp437ToUtf8(std::string(1, static_cast<char>(cp)));
    } else {
      out.append(utf8.substr(i, len));
    }
    i += len;
  }
  return out;
}

bool NextCp437(std::string_view utf8, size_t& i, uint8_t& byte) {
  char32_t cp = 0;
  size_t len = DecodeUtf8(utf8, i, cp);
  if (len == 0) {
    // Advances on failure too, so a caller's loop ends; byte keeps its old value when the result
    // is false.
    ++i;
    return false;
  }
  i += len;
  if (cp < 0x80) {
    byte = static_cast<uint8_t>(cp);
    return true;
  }
  const auto& reverse = ReverseTable();
  auto it = reverse.find(cp);
  if (it == reverse.end()) return false;
  byte = it->second;
  return true;
}

bool Utf8ToCp437(std::string_view utf8, std::string& out) {
  // utf8 must not be a view into out, which is emptied before the input is read.
  out.clear();
  bool all = true;
  const auto& reverse = ReverseTable();
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) {
      // Copies the bad byte and goes on, so one failure does not stop the rest from being
      // translated.
      out += utf8[i++];
      all = false;
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (auto it = reverse.find(cp); it != reverse.end()) {
      out += static_cast<char>(it->second);
    } else {
      out.append(utf8.substr(i, len));
      all = false;
    }
    i += len;
  }
  return all;
}

}  // namespace dos
