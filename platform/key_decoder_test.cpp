/*
 * Checks the decoder against a table of byte strings and the keys they must give. The table runs
 * twice, once fed whole and once byte by byte, and each run ends with Expire so that lone and
 * unfinished input is settled too. Keys are compared as text. Two further tests cover unfinished
 * input that must wait and the scan codes of Alt letters.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using video::BiosKey;
using video::KeyDecoder;

struct Case {
  const char* name;
  std::string bytes;
  std::vector<BiosKey> keys;  // after the wait for more bytes ran out
};

constexpr uint8_t kShift = 0x01, kCtrl = 0x04, kAlt = 0x08;

// A key without a character: ch is 0 and the scan code alone tells which it is.
BiosKey Ext(uint8_t scan, uint8_t shift = 0) { return {0, scan, shift}; }
BiosKey Ch(uint8_t ch, uint8_t scan = 0) { return {ch, scan, 0}; }

const std::vector<Case>& Cases() {
  // In the row without a code page 437 form the literal is split because "f" is a hex digit and
  // would otherwise be read as part of "\xac".
  static const std::vector<Case> cases = {
      {"lone Esc", "\x1b", {Ch(0x1B, 0x01)}},
      {"two Escs", "\x1b\x1b", {Ch(0x1B, 0x01), Ch(0x1B, 0x01)}},
      {"Alt-m by Esc prefix", "\x1bm", {Ext(0x32, kAlt)}},
      {"Alt-M by Esc prefix", "\x1bM", {Ext(0x32, kAlt)}},
      {"Alt-e by meta bit", "\xe5x", {Ext(0x12, kAlt), Ch('x')}},
      {"Alt-r by meta bit, last byte", "\xf2", {Ext(0x13, kAlt)}},
      {"Alt-A by meta bit", "\xc1", {Ext(0x1E, kAlt)}},
      {"Alt letters in a row", "\x1bq\x1bz\x1bp", {Ext(0x10, kAlt), Ext(0x2C, kAlt), Ext(0x19, kAlt)}},
      {"Up", "\x1b[A", {Ext(0x48)}},
      {"Up, application mode", "\x1bOA", {Ext(0x48)}},
      {"Down", "\x1b[B", {Ext(0x50)}},
      {"Left Right", "\x1b[D\x1b[C", {Ext(0x4B), Ext(0x4D)}},
      {"Shift-Up", "\x1b[1;2A", {Ext(0x48, kShift)}},
      {"Shift-Down", "\x1b[1;2B", {Ext(0x50, kShift)}},
      {"Shift-Up, rxvt", "\x1b[a", {Ext(0x48, kShift)}},
      {"Ctrl-Left", "\x1b[1;5D", {Ext(0x73, kCtrl)}},
      {"Ctrl-Right", "\x1b[1;5C", {Ext(0x74, kCtrl)}},
      {"Ctrl-Left, rxvt", "\x1bOd", {Ext(0x73, kCtrl)}},
      {"Shift-Tab", "\x1b[Z", {Ext(0x0F, kShift)}},
      {"Home forms", "\x1b[1~\x1b[H\x1bOH\x1b[7~", {Ext(0x47), Ext(0x47), Ext(0x47), Ext(0x47)}},
      {"End forms", "\x1b[4~\x1b[F\x1bOF\x1b[8~", {Ext(0x4F), Ext(0x4F), Ext(0x4F), Ext(0x4F)}},
      {"PgUp PgDn Del", "\x1b[5~\x1b[6~\x1b[3~", {Ext(0x49), Ext(0x51), Ext(0x53)}},
      {"F1 forms", "\x1bOP\x1b[11~\x1b[[A", {Ext(0x3B), Ext(0x3B), Ext(0x3B)}},
      {"F2 F4 F5 F9", "\x1bOQ\x1bOS\x1b[15~\x1b[20~", {Ext(0x3C), Ext(0x3E), Ext(0x3F), Ext(0x43)}},
      {"F10", "\x1b[21~", {Ext(0x44)}},
      {"Shift-F1", "\x1b[1;2P", {Ext(0x54, kShift)}},
      {"Ctrl-PgDn", "\x1b[6;5~", {Ext(0x76, kCtrl)}},
      {"Enter", "\r", {Ch(0x0D, 0x1C)}},
      {"Backspace as DEL byte", "\x7f", {Ch(0x08, 0x0E)}},
      {"Backspace as BS byte", "\x08", {Ch(0x08, 0x0E)}},
      {"Tab", "\t", {Ch(0x09, 0x0F)}},
      {"Ctrl-C is a character", "\x03", {Ch(0x03)}},
      {"Ctrl-E Ctrl-X", "\x05\x18", {Ch(0x05), Ch(0x18)}},
      {"plain text", "kyp=", {Ch('k'), Ch('y'), Ch('p'), Ch('=')}},
      {"unknown CSI swallowed whole", "\x1b[99x" "a", {Ch('a')}},
      {"paste bracket swallowed", "\x1b[200~b\x1b[201~", {Ch('b')}},
      {"unknown SS3 swallowed", "\x1bOz" "c", {Ch('c')}},
      {"unknown modifier swallowed", "\x1b[1;99A" "d", {Ch('d')}},
      {"unfinished CSI dropped", "e\x1b[1;", {Ch('e')}},
      {"e acute", "\xc3\xa9", {Ch(0x82)}},
      {"box corner", "\xe2\x94\x8c", {Ch(0xDA)}},
      {"no code page 437 form", "\xe2\x82\xac" "f", {Ch('f')}},
      {"mixed", "ab\x1b[Bc\xc3\xbc", {Ch('a'), Ch('b'), Ext(0x50), Ch('c'), Ch(0x81)}},
  };
  return cases;
}

// Takes only the finished keys; what the decoder still holds back shows up after Expire, in a
// second call.
std::vector<BiosKey> Drain(KeyDecoder& d) {
  std::vector<BiosKey> keys;
  BiosKey k;
  while (d.Next(k)) keys.push_back(k);
  return keys;
}

// Text makes a failed comparison readable: Shift-Up shows as (00,48,01). Each key takes ten
// characters, well within buf.
std::string Show(const std::vector<BiosKey>& keys) {
  std::string s;
  char buf[32];
  for (const BiosKey& k : keys) {
    snprintf(buf, sizeof buf, "(%02X,%02X,%02X)", k.ch, k.scan, k.shift);
    s += buf;
  }
  return s;
}

TEST(KeyDecoderTest, SequencesToBiosPairs) {
  for (const Case& c : Cases()) {
    KeyDecoder d;
    d.Feed(c.bytes);
    // A lone Esc gives nothing here and its key only after Expire; "\x1b[A" gives its key here
    // already.
    std::vector<BiosKey> got = Drain(d);
    d.Expire();
    for (const BiosKey& k : Drain(d)) got.push_back(k);
    EXPECT_EQ(Show(got), Show(c.keys)) << c.name;
    // Expire must leave nothing buffered, even for a sequence it drops.
    EXPECT_FALSE(d.Waiting()) << c.name;
  }
}

// A terminal may deliver a sequence in pieces; the keys must not change.
TEST(KeyDecoderTest, ByteByByteGivesSameKeys) {
  for (const Case& c : Cases()) {
    KeyDecoder d;
    std::vector<BiosKey> got;
    for (char b : c.bytes) {
      d.Feed(std::string_view(&b, 1));
      for (const BiosKey& k : Drain(d)) got.push_back(k);
    }
    // Expiring only after the last byte matters: done after each one, it would turn the Esc of
    // "\x1b[A" into a key of its own.
    d.Expire();
    for (const BiosKey& k : Drain(d)) got.push_back(k);
    EXPECT_EQ(Show(got), Show(c.keys)) << c.name;
  }
}

TEST(KeyDecoderTest, EscWaitsForTheRestOfASequence) {
  struct Wait {
    const char* name;
    std::string bytes;
  };
  // Each is the start of something longer, "\xc3" of an e acute for example, so it must neither
  // give a key nor be dropped before Expire.
  const Wait cases[] = {
      {"Esc", "\x1b"}, {"CSI", "\x1b["}, {"CSI with parameters", "\x1b[1;5"},
      {"SS3", "\x1bO"}, {"UTF-8 lead", "\xc3"}, {"3-byte UTF-8", "\xe2\x94"},
  };
  for (const Wait& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes);
    BiosKey k;
    EXPECT_FALSE(d.Next(k)) << c.name;
    EXPECT_TRUE(d.Waiting()) << c.name;
  }
  // No Expire comes between the two pieces, so the buffered Esc joins the rest.
  KeyDecoder d;
  d.Feed("\x1b");
  d.Feed("[A");
  EXPECT_EQ(Show(Drain(d)), Show({Ext(0x48)})) << "Esc then the rest in time is one key";
}

TEST(KeyDecoderTest, AltLetterScanCodes) {
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  // Same order as letters, one keyboard row after another; codes run on within a row and jump
  // between rows, from 0x19 for P to 0x1E for A.
  const uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                           0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                           0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (size_t i = 0; i < letters.size(); ++i) {
    const auto upper = static_cast<uint8_t>(letters[i]);
    EXPECT_EQ(video::AltLetterScan(upper), scans[i]) << letters[i];
    // In ASCII, lower case lies 32 above upper case: "Q" is 0x51, "q" is 0x71.
    EXPECT_EQ(video::AltLetterScan(static_cast<uint8_t>(upper + 32)), scans[i]) << letters[i];
  }
  EXPECT_EQ(video::AltLetterScan('1'), 0);
  // "[" directly follows "Z" in ASCII, so this checks the upper end of the letter range.
  EXPECT_EQ(video::AltLetterScan('['), 0);
}

}  // namespace
