#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, ControlsBecomeTheirGlyphs) {
  struct Case {
    const char* name;
    std::string in;
    bool keepLineFeeds;
    std::string out;
  };
  const Case cases[] = {
      {"plain text and UTF-8 stay", "caf\xC3\xA9 \xE2\x94\x82 ~", false, "caf\xC3\xA9 \xE2\x94\x82 ~"},
      {"ESC and BEL", "a\x1b]0;t\x07", false, "a\xE2\x86\x90]0;t\xE2\x80\xA2"},
      {"DEL", "\x7f", false, "\xE2\x8C\x82"},
      {"C1 CSI in UTF-8 shows byte 9Bh", "\xC2\x9B" "1m", false, "\xC2\xA2" "1m"},
      {"a raw C1 byte is no UTF-8", "\x9B", false, "\xC2\xA2"},
      {"no-break space is no control", "\xC2\xA0", false, "\xC2\xA0"},
      {"line feeds kept", "a\nb", true, "a\nb"},
      {"line feeds shown", "a\nb\r", false, "a\xE2\x97\x99" "b\xE2\x99\xAA"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::PrintableText(c.in, c.keepLineFeeds), c.out) << c.name;
}

// Arguments: what code page 437 has becomes its byte; what it lacks a mark
// that no DOS name holds and that the text form turns back into itself.
TEST(ArgumentToCp437, MarksWhatCodePage437Lacks) {
  struct Case {
    const char* name;
    std::string in, cp437;
    std::string text;  // Cp437TextToUtf8 of cp437
    bool undecoded = false;
  };
  const Case cases[] = {
      {"ASCII", "plain", "plain", "plain"},
      {"letters of the upper half", "bart\xC3\xB3k \xC3\xA9t\xC3\xA9", "bart\xA2k \x82t\x82", "bart\xC3\xB3k \xC3\xA9t\xC3\xA9"},
      {"a character 437 lacks", "\xE6\x97\xA5", std::string("\x7F\x81\xCB\xE5", 4), "\xE6\x97\xA5"},
      {"beside others", "x\xE2\x82\xACy", "x\x7F\x80\xC1\xAC" "y", "x\xE2\x82\xAC" "y"},
      {"beyond the first plane", "\xF0\x9F\x98\x80", std::string("\x7F\x87\xEC\x80", 4), "\xF0\x9F\x98\x80"},
      // Bytes that are no UTF-8 stay themselves, never a character of 437.
      {"Latin-1", "caf\xE9", "caf\x7F\x83\xB9\xE9", "caf\xE9", true},
      {"a lone byte", "\xFF", "\x7F\x83\xB9\xFF", "\xFF", true},
      {"an overlong slash", "x\xC0\xAFy", "x\x7F\x83\xB9\xC0\x7F\x83\xB9\xAFy", "x\xC0\xAFy", true},
  };
  for (const Case& c : cases) {
    const std::string cp = dos::ArgumentToCp437(c.in);
    EXPECT_EQ(cp, c.cp437) << c.name;
    EXPECT_EQ(dos::Cp437TextToUtf8(cp), c.text) << c.name;
    EXPECT_EQ(dos::HoldsUndecodedBytes(cp), c.undecoded) << c.name;
  }
  // A mark cut short shows as the replacement character; a DEL that starts
  // no mark stays a DEL, and a "mark" of a control is none.
  EXPECT_EQ(dos::Cp437TextToUtf8(std::string("ab\x7F\x81\xCB", 5)), "ab\xEF\xBF\xBD");
  EXPECT_EQ(dos::Cp437TextToUtf8("\x7F" "a"), "\x7F" "a");
  EXPECT_EQ(dos::Cp437TextToUtf8(std::string("\x7F\x80\x81\x9B", 4)), "\x7F\xC3\x87\xC3\xBC\xC2\xA2");
}

// Every byte of the upper half is the character it shows, and back.
TEST(ArgumentToCp437, EveryUpperHalfCharacterIsItsByte) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string cp437(1, static_cast<char>(byte));
    const std::string utf8 = dos::Cp437TextToUtf8(cp437);
    EXPECT_EQ(dos::ArgumentToCp437(utf8), cp437) << byte;
    std::string back;
    EXPECT_TRUE(dos::Utf8ToCp437(utf8, back)) << byte;
    EXPECT_EQ(back, cp437) << byte;
  }
}

}  // namespace
