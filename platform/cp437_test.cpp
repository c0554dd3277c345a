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

}  // namespace
