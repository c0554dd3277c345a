// Code page 437 <-> UTF-8.  KYP's strings hold code-page-437 bytes; the host
// speaks UTF-8 in file names, arguments and on the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// Screen form: every byte becomes its glyph, including the pictures of the
// control codes (0x10 is a right-pointing triangle); 0x00 shows as a blank.
std::string Cp437ToUtf8(std::string_view cp437);

// Text form for streams: bytes below 0x80 stay as they are (CR, LF, tabs
// keep their meaning); only the upper half is translated, and the mark of
// a character code page 437 lacks (ArgumentToCp437) is that character again.
std::string Cp437TextToUtf8(std::string_view cp437);

// DOS text as host text: CR LF becomes LF, then the text form above.
std::string DosTextToHost(std::string_view cp437);

// Host text (UTF-8) made safe for a terminal: control characters (C0, DEL,
// and C1 as UTF-8) and bytes that are no UTF-8 show as the code page 437
// glyphs of their bytes, as the screen draws them, so nothing from outside
// becomes a control sequence.  Line feeds stay when keepLineFeeds is set.
std::string PrintableText(std::string_view utf8, bool keepLineFeeds);

// Decodes UTF-8 into code page 437 (ASCII as is, the upper half by table).
// Returns false when some input could not be represented; out then holds a
// best effort with such bytes copied unchanged.
bool Utf8ToCp437(std::string_view utf8, std::string& out);

// Decodes an argument or an environment value as Utf8ToCp437 does, except
// that a character code page 437 lacks becomes a mark of four bytes: 7Fh
// and its code point in three bytes of 80h and above.  No DOS name holds
// one, so it matches nothing; the text form turns it back into the
// character, so a message shows it as typed.
// A byte that is no UTF-8 becomes a mark of its own, which the text form
// turns back into that byte.
std::string ArgumentToCp437(std::string_view utf8);

// The text holds a byte that arrived as no UTF-8 (ArgumentToCp437): it names
// nothing on disk.
bool HoldsUndecodedBytes(std::string_view cp437);

// Decodes the character at utf8[i] and advances i past it.  Returns false
// when it is not valid UTF-8 or has no code-page-437 form.
bool NextCp437(std::string_view utf8, size_t& i, uint8_t& byte);

// Code point of a code-page-437 byte in its text form (ASCII as is).
char32_t Cp437CodePoint(uint8_t byte);

}  // namespace dos
