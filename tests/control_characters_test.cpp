// Names, fragments and environment values that hold control characters reach
// neither standard output, standard error nor the terminal as controls: they
// show as the code page 437 glyphs of their bytes.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/record_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

using kyptest::TempDir;

// What a terminal would obey: BEL, an operating system command (ESC ]), and
// the C1 controls encoded in UTF-8 (CSI as U+009B among them).
std::string Obeyed(const std::string& bytes) {
  std::string found;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (b == 0x07) found += "BEL at " + std::to_string(i) + "; ";
    if (b == 0x1B && next == ']') found += "OSC at " + std::to_string(i) + "; ";
    if (b == 0xC2 && next >= 0x80 && next < 0xA0) found += "C1 at " + std::to_string(i) + "; ";
  }
  return found;
}

const std::string kEscGlyph = "\xE2\x86\x90";  // the PC's picture of ESC
const std::string kBelGlyph = "\xE2\x80\xA2";  // and of BEL
const std::string kCsiGlyph = "\xC2\xA2";      // the CP437 glyph of byte 9Bh

// A database of c:\ and crafted directory names (no such host directories)
// that start with x.
std::vector<unsigned char> CraftedDatabase(const std::vector<std::string>& names) {
  kyptest::RecordBytes records;
  const uint16_t root = records.Root('c');
  for (const std::string& name : names) records.Dir(root, name);
  return {records.bytes().begin(), records.bytes().end()};
}

const std::string kCrafted = "x\x1b]0;PWN\x07";

class ControlCharacters : public ::testing::Test {
 protected:
  TempDir home_;
};

// Arguments are split at control characters as DOS splits them, so what
// reaches a message from them is C1 in UTF-8.
TEST_F(ControlCharacters, StandardOutputAndErrorShowGlyphs) {
  kyptest::WriteBytes(home_ / "kyp.idx", CraftedDatabase({kCrafted + "a"}));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string glyph;  // must be shown
  };
  const std::string home = "c=" + home_.path();
  const std::vector<Case> cases = {
      {"database name", {"x"}, {}, kEscGlyph + "]0;PWN" + kBelGlyph},
      {"argument with a C1 CSI", {"md", "c:\\nothere\\zz\xC2\x9B" "31m"}, {}, kCsiGlyph + "31m"},
      {"KYP_DRIVES entry", {"/?"}, {{"KYP_DRIVES", home + ";\x1b]0;PWN\x07=/tmp"}}, kEscGlyph},
      {"KYP_DRIVES path", {"/?"}, {{"KYP_DRIVES", home + ";q=rel\xC2\x9B" "ative"}}, kCsiGlyph},
      {"KYP_CD_FILE", {"/?"}, {{"KYP_CD_FILE", home_ / "no/\x1b]0;PWN\x07"}}, kEscGlyph},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> env = {{"KYP_DRIVES", home}, {"HOME", home_.path()}};
    for (const auto& [k, v] : c.env) env[k] = v;
    const kyptest::ProgramResult r = kyptest::RunProgram(KYP_BINARY, c.args, env, home_.path());
    EXPECT_EQ(Obeyed(r.out), "") << r.out;
    EXPECT_EQ(Obeyed(r.err), "") << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE((r.out + r.err).find(c.glyph), std::string::npos) << r.out << r.err;
  }
}

TEST_F(ControlCharacters, TerminalGetsNoControlsFromOutside) {
  if (kyptest::Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  kyptest::WriteBytes(home_ / "kyp.idx", CraftedDatabase({kCrafted + "a", kCrafted + "b"}));
  const std::string kyp = kyptest::Quote(KYP_BINARY);
  // The window lists the crafted names; the messages go to the terminal.
  const std::string script =
      "KYP_DRIVES=\"$KYP_DRIVES;\"$'\\e]0;PWN\\a=/tmp' " + kyp + " /?\n" + kyp +
      " md $'c:\\\\nothere\\\\zz\\xc2\\x9b31m'\n" + kyp + " x\necho rc=$?\necho done\n";
  kyptest::TmuxSession t(home_.path(), 80, 25, script, {{"KYP_DRIVES", "c=" + home_.path()},
                                                         {"TERM", "xterm-256color"}});
  ASSERT_TRUE(t.WaitFor("PWN")) << t.Screen();
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("done")) << t.Screen();
  const std::string raw = t.Raw();
  EXPECT_EQ(Obeyed(raw), "") << raw;
  EXPECT_NE(raw.find(kEscGlyph + "]0;PWN" + kBelGlyph), std::string::npos) << "shown as glyphs";
  EXPECT_NE(t.Screen().find("rc=7"), std::string::npos) << t.Screen();
}

}  // namespace
