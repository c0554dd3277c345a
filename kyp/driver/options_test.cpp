/*
 * Checks how the two option strings held in the global run are taken apart: the options and scan
 * words are cut out, the settings in run change, and what remains is read back as parameters.
 * Tests that touch run start from ResetRunState, fill CommandTail or EnvironmentLine, call the
 * function, then look at both the setting and the remaining text. The number and word helpers that
 * this parsing leans on are tested directly on strings. The colour variable is tested through the
 * real process environment, and the host call through an open file whose descriptor is packed into
 * the address.
 */
#include "kyp/driver/options.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "kyp/screen/color_variable.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace kyp {
namespace {

using Field = uint8_t SettingsBlock::*;

// Applies the options as start-up does: the command line first, then KYP.
void ApplyBoth(const std::string& command, const std::string& environment) {
  // Both strings are stored before either is parsed, and the environment is parsed second, so it
  // works on what the command line left in the setting. With the setting at 1, "/c0" makes it 0
  // and a bare "/c" in the environment then steps it to 1.
  run.CommandTail = command;
  run.EnvironmentLine = environment;
  ParseOptions(run.CommandTail);
  ParseOptions(run.EnvironmentLine);
}

// One row names the setting through a pointer to member, so a single test body can serve every
// uint8_t member of SettingsBlock. An empty preset keeps the value that ResetRunState gives.
struct OptionCase {
  const char* name;
  Field field;
  std::optional<uint8_t> preset;  // value in the block before the options
  const char* command;
  const char* environment;
  uint8_t expected;
  const char* parameter1;  // what remains of the command line
};

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, AppliesToTheSettingsCopy) {
  const OptionCase& c = GetParam();
  ResetRunState();
  // The preset has to follow the reset and precede the parsing, since a bare option steps from the
  // value it finds.
  if (c.preset) run.settings.*c.field = *c.preset;
  ApplyBoth(c.command, c.environment);
  EXPECT_EQ(run.settings.*c.field, c.expected);
  // An expected "" means that nothing is left, because Parameter returns an empty string for a
  // word that does not exist.
  EXPECT_EQ(Parameter(run.CommandTail, 1), c.parameter1);
}

// A digit is reduced by the option's modulus: "/u7" gives 7 mod 5 = 2. A bare option adds one
// step: "/s /s" goes 1, 2, 0. The history size moves in fives, so "/y3" is 15 and 95 wraps to 0.
// It is also rounded down with no option present, 22 to 20 and 4 to 0, while 255 stays. Matching
// takes a prefix, so "/exact" sets the option and leaves "xact", but a slash after a path
// component such as "." or ".." starts no option.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionTable,
    ::testing::Values(
        OptionCase{"TwiceCancels", &SettingsBlock::ExactMatch, std::nullopt, "/e/e", "", 0, ""},
        OptionCase{"DigitSetsWhateverItWas", &SettingsBlock::ExactMatch, 1, "/e1", "", 1, ""},
        OptionCase{"DigitZero", &SettingsBlock::CurrentDriveSelection, std::nullopt, "/c0", "", 0, ""},
        OptionCase{"DigitModulus", &SettingsBlock::AutoScanMethod, std::nullopt, "/u7", "", 2, ""},
        OptionCase{"ThreeValuedSteps", &SettingsBlock::ShrinkSearch, std::nullopt, "/s /s", "", 0, ""},
        OptionCase{"HistoryDigitInFives", &SettingsBlock::HistorySize, std::nullopt, "/y3", "", 15, ""},
        OptionCase{"HistoryBareAddsFive", &SettingsBlock::HistorySize, 20, "/y", "", 25, ""},
        OptionCase{"HistoryWrapsToZero", &SettingsBlock::HistorySize, 95, "/y", "", 0, ""},
        OptionCase{"HistoryRoundedDown", &SettingsBlock::HistorySize, 22, "", "", 20, ""},
        OptionCase{"HistoryBelowFiveOff", &SettingsBlock::HistorySize, 4, "", "", 0, ""},
        OptionCase{"HistoryMaximumStays", &SettingsBlock::HistorySize, 255, "", "", 255, ""},
        OptionCase{"EnvironmentHasLastWord", &SettingsBlock::CurrentDriveSelection, 1, "/c", "/c2", 2, ""},
        OptionCase{"EnvironmentStepsAfterCommand", &SettingsBlock::CurrentDriveSelection, 1, "/c0", "/c", 1, ""},
        OptionCase{"LocalIsNotL", &SettingsBlock::LocalMode, std::nullopt, "/local", "", 1, ""},
        OptionCase{"LocalLeavesHighlight", &SettingsBlock::HighlightLine, std::nullopt, "/local", "", 0, ""},
        OptionCase{"LToggles", &SettingsBlock::HighlightLine, std::nullopt, "/l", "", 1, ""},
        OptionCase{"LLeavesLocal", &SettingsBlock::LocalMode, std::nullopt, "/l", "", 0, ""},
        OptionCase{"GluedToFragment", &SettingsBlock::ExactMatch, std::nullopt, "bi/e", "", 1, "bi"},
        OptionCase{"GluedTwice", &SettingsBlock::ShrinkSearch, std::nullopt, "bi/e/s0", "", 0, "bi"},
        OptionCase{"UpperCase", &SettingsBlock::ExactMatch, std::nullopt, "/E", "", 1, ""},
        // Inside a path "/" separates components.
        OptionCase{"PathIsNoOption", &SettingsBlock::ExactMatch, std::nullopt, "./eggs", "", 0, "./eggs"},
        OptionCase{"PathThroughParent", &SettingsBlock::LocalMode, std::nullopt, "x/../local", "", 0, "x/../local"},
        OptionCase{"TrailingSlash", &SettingsBlock::ExactMatch, std::nullopt, "work/ /e", "", 1, "work/"},
        OptionCase{"PrefixOfLongerWord", &SettingsBlock::ExactMatch, std::nullopt, "/exact", "", 1, "xact"},
        OptionCase{"UnknownOptionStays", &SettingsBlock::GraphicPaths, std::nullopt, "/zz /g", "", 0, "/zz"},
        OptionCase{"MenuInEnvironment", &SettingsBlock::MenuChoices, std::nullopt, "bi", "/m", 0, "bi"},
        OptionCase{"ToggleWaitInWindow", &SettingsBlock::WaitInWindow, std::nullopt, "x /w", "", 0, "x"},
        OptionCase{"UpperCaseDisplay", &SettingsBlock::UpperCaseDisplay, std::nullopt, "/p", "", 1, ""},
        OptionCase{"InactiveDrives", &SettingsBlock::IncludeInactiveDrives, std::nullopt, "/i1 /i", "", 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The second call runs without a reset on purpose: it starts from 1 and two toggles go through 0
// back to 1.
TEST(OptionsTest, ReverseTogglesAndIsCut) {
  ResetRunState();
  ApplyBoth("/reverse bi", "");
  EXPECT_EQ(run.ReverseColors, 1);
  EXPECT_EQ(ParameterCount(run.CommandTail), 1);
  ApplyBoth("/reverse /reverse", "");
  EXPECT_EQ(run.ReverseColors, 1);  // twice more: back where it was
}

// Backslashes start no option, so the path survives whole. Cutting "/m" leaves the blank in front
// of it, which is why the expected text ends in one.
TEST(OptionsTest, EnvironmentRestIsTheFileName) {
  ResetRunState();
  ApplyBoth("", "d:\\db\\my.idx /m");
  EXPECT_EQ(run.EnvironmentLine, "d:\\db\\my.idx ");
  EXPECT_EQ(run.settings.MenuChoices, 0);
}

// Starting at 255 makes the option one-shot, so value becomes the modulus itself, here 1, instead
// of being stepped. Only "/h" is cut and both blanks around it stay. The second search finds
// nothing and must leave value at 255, which lets a caller tell the two outcomes apart.
TEST(OptionsTest, FindOptionOneShotTakesModulus) {
  ResetRunState();
  std::string text = "a /h b";
  uint8_t value = 255;
  EXPECT_TRUE(FindOption("h", text, value, 1));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(text, "a  b");
  value = 255;
  EXPECT_FALSE(FindOption("h", text, value, 1));
  EXPECT_EQ(value, 255);
}

// The characters are kept as uint8_t, the type of the setting, so they compare directly with the
// return value.
struct CycleCase {
  const char* name;
  uint8_t preset;
  const char* environment;
  const char* command;
  uint8_t expected;
};

class DefaultCommandLineCycle : public ::testing::TestWithParam<CycleCase> {};

// The result is checked twice, as return value and as stored setting, because the function must
// deliver both. Every "/0" has to be gone from both strings, or a later step would take it for
// text of the user.
TEST_P(DefaultCommandLineCycle, FromEnvironmentThenCommand) {
  const CycleCase& c = GetParam();
  ResetRunState();
  run.settings.DefaultCommandLine = c.preset;
  run.EnvironmentLine = c.environment;
  run.CommandTail = c.command;
  EXPECT_EQ(ApplyDefaultCommandLineOption(), c.expected);
  EXPECT_EQ(run.settings.DefaultCommandLine, c.expected);
  EXPECT_EQ(run.CommandTail.find("/0"), std::string::npos);
  EXPECT_EQ(run.EnvironmentLine.find("/0"), std::string::npos);
}

// The order is blank, '*', HistoryChar and round again, and a digit picks by index: 0 blank, 1
// '*', 2 HistoryChar. In the row EnvironmentFirst "/01" sets '*' and the command line's "/0" steps
// on to '='. A character outside the cycle counts as blank, so 'x' becomes ' ' without an option
// and '*' after one step.
INSTANTIATE_TEST_SUITE_P(
    Cycle, DefaultCommandLineCycle,
    ::testing::Values(CycleCase{"StarToHistoryChar", '*', "", "/0", '='},
                      CycleCase{"DigitZeroBlank", '*', "", "/00", ' '},
                      CycleCase{"TwiceBlank", '*', "/0", "/0", ' '},
                      CycleCase{"ThriceBack", '*', "", "/0/0/0", '*'},
                      CycleCase{"DigitTwo", ' ', "", "/02", '='},
                      CycleCase{"HistoryCharToBlank", '=', "", "/0", ' '},
                      CycleCase{"EnvironmentFirst", ' ', "/01", "/0", '='},
                      CycleCase{"OtherCharIsBlank", 'x', "", "", ' '},
                      CycleCase{"OtherCharSteps", 'x', "", "/0", '*'}),
    [](const auto& p) { return std::string(p.param.name); });

// The third place of the cycle is whatever HistoryChar holds, so '#' is recognised as that place:
// the first "/0" leads to blank, the second to '*'.
TEST(DefaultCommandLineCycleTest, FollowsAChangedHistoryChar) {
  ResetRunState();
  run.settings.HistoryChar = '#';
  run.settings.DefaultCommandLine = '#';
  run.CommandTail = "/0/0";
  EXPECT_EQ(ApplyDefaultCommandLineOption(), '*');
}

// The code is the numeric value of ScanCommandCode, with 255 for no scan word. The shrink value
// shows whether leftover text was read as "/s".
struct ScanCase {
  const char* name;
  const char* command;
  uint8_t code;
  const char* rest;  // parameters left after the options
  uint8_t shrink;
};

class ScanWords : public ::testing::TestWithParam<ScanCase> {};

// The scan word must be taken out before ParseOptions runs. Otherwise the option "/c" would match
// the start of "/create" and leave "reate" behind as a parameter.
TEST_P(ScanWords, FirstInTableOrderOnly) {
  const ScanCase& c = GetParam();
  ResetRunState();
  run.CommandTail = c.command;
  EXPECT_EQ(static_cast<int>(FindScanCommand(run.CommandTail)), c.code);
  ParseOptions(run.CommandTail);
  // The remaining words are joined with single blanks, so the gaps left by cutting do not matter
  // to the comparison.
  std::string rest;
  for (int i = 1; i <= ParameterCount(run.CommandTail); ++i)
    rest += (i > 1 ? " " : "") + Parameter(run.CommandTail, i);
  EXPECT_EQ(rest, c.rest);
  EXPECT_EQ(run.settings.ShrinkSearch, c.shrink);
}

// One scan word is taken per call. After "/create" is cut, "/scan" is read as "/s", which steps
// ShrinkSearch from 1 to 2 and leaves "can". In "/qadd /add" the word "/add" comes first in the
// table and wins although it stands second in the text. The "q" form of a word has the next higher
// code, as with 5 and 6.
INSTANTIATE_TEST_SUITE_P(
    Words, ScanWords,
    ::testing::Values(ScanCase{"Create", "/create de", 1, "de", 1},
                      ScanCase{"Scan", "/scan", 1, "", 1},
                      ScanCase{"QCreate", "/qcreate", 2, "", 1},
                      ScanCase{"QScan", "c /qscan", 2, "c", 1},
                      ScanCase{"Add", "/add d", 5, "d", 1},
                      ScanCase{"QAdd", "/qadd", 6, "", 1},
                      ScanCase{"Recreate", "/recreate", 7, "", 1},
                      ScanCase{"QRecreate", "/qrecreate e", 8, "e", 1},
                      ScanCase{"Rescan", "/rescan", 7, "", 1},
                      ScanCase{"QRescan", "/qrescan", 8, "", 1},
                      ScanCase{"SecondWordReadAsOptions", "/create /scan", 1, "can", 2},
                      ScanCase{"TableOrderNotTextOrder", "/qadd /add", 5, "/qadd", 1},
                      ScanCase{"NoWord", "bi", 255, "bi", 1}),
    [](const auto& p) { return std::string(p.param.name); });

// value counts only when ok is true; refused rows carry a 0 that is not compared.
struct NumberCase {
  const char* text;
  bool ok;
  int64_t value;
};

class NumberRule : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRule, Converts) {
  const NumberCase& c = GetParam();
  // No row expects 12345, so a conversion that reports success without storing a result is
  // noticed.
  int64_t value = 12345;
  EXPECT_EQ(ConvertNumber(c.text, value), c.ok) << '"' << c.text << '"';
  if (c.ok) {
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// Leading blanks, one sign and "$" for hexadecimal are accepted in that order; a blank after the
// sign or behind the digits is refused. Decimal numbers end at 2147483647 in both directions, so
// -2147483648 fails too. Hexadecimal ones reach $FFFFFFFF and stay positive, which is why the
// result is an int64_t.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberRule,
    ::testing::Values(NumberCase{"12", true, 12}, NumberCase{"0", true, 0},
                      NumberCase{"   12", true, 12}, NumberCase{"+7", true, 7},
                      NumberCase{"-7", true, -7}, NumberCase{"$ff", true, 255},
                      NumberCase{"$FF", true, 255}, NumberCase{"-$10", true, -16},
                      NumberCase{"2147483647", true, 2147483647},
                      NumberCase{"2147483648", false, 0}, NumberCase{"-2147483648", false, 0},
                      NumberCase{"$FFFFFFFF", true, 0xFFFFFFFFll},
                      NumberCase{"$100000000", false, 0}, NumberCase{"12 ", false, 0},
                      NumberCase{"", false, 0}, NumberCase{"   ", false, 0},
                      NumberCase{"+", false, 0}, NumberCase{"$", false, 0},
                      NumberCase{"1a", false, 0}, NumberCase{"$1g", false, 0},
                      NumberCase{"1 2", false, 0}, NumberCase{"- 1", false, 0}));

TEST(ParametersTest, WordsSeparatedByControlCharacters) {
  // Control characters separate words just as blanks do. The escape \x01 ends before "three"
  // because 't' is no hexadecimal digit.
  const std::string text = " md\tone  two\x01three ";
  EXPECT_EQ(ParameterCount(text), 4);
  EXPECT_EQ(Parameter(text, 2), "one");
  EXPECT_EQ(Parameter(text, 4), "three");
  EXPECT_EQ(Parameter(text, 5), "");
  // Positions count from 1, which leaves 0 free to mean that there is no such word.
  EXPECT_EQ(ParameterPosition(text, 1), 2u);
  EXPECT_EQ(ParameterPosition(text, 3), 10u);
  EXPECT_EQ(ParameterPosition(text, 5), 0u);
  std::string edited = text;
  // Removing word 2 moves the later words up, so "two" changes from third to second.
  RemoveParameter(edited, 2);
  EXPECT_EQ(ParameterCount(edited), 3);
  EXPECT_EQ(Parameter(edited, 2), "two");
  EXPECT_EQ(ParameterCount("   "), 0);
}

TEST(ParametersTest, QuotedWordsHoldBlanks) {
  // The closed pair makes one word of two, while the unclosed quote binds nothing: ren, x, Shiny
  // Project, "unclosed and tail are five words.
  const std::string text = "ren x \"Shiny Project\" \"unclosed tail";
  EXPECT_EQ(ParameterCount(text), 5);
  EXPECT_EQ(Parameter(text, 3), "Shiny Project");
  EXPECT_EQ(Parameter(text, 4), "\"unclosed");  // no closing quote: a plain word
  // The position is that of the quote character itself, the 23rd of the text, and not of the first
  // letter behind it.
  EXPECT_EQ(ParameterPosition(text, 4), 23u);
  std::string edited = text;
  RemoveParameter(edited, 3);
  EXPECT_EQ(Parameter(edited, 3), "\"unclosed");
  // An empty pair of quotes is a word, never an empty parameter.
  EXPECT_EQ(ParameterCount("md \"\""), 2);
  // The quotes are kept here, unlike around "Shiny Project", because an empty result already
  // stands for a missing parameter.
  EXPECT_EQ(Parameter("md \"\"", 2), "\"\"");
}

// KYP_color is read through the platform's environment, so the cases set
// the real variable.
struct ColorCase {
  // The two colours are compared only for accepted values; rows that end with exit code 12 leave
  // them at 0.
  const char* value;
  int exit;  // -1: accepted
  uint8_t background, foreground;
};

class ColorVariable : public ::testing::TestWithParam<ColorCase> {
 protected:
  // The variables belong to the whole process, so a value left behind would reach tests that run
  // later.
  void TearDown() override {
    unsetenv("KYP_color");
    unsetenv("KYP_COLOR");
    dos::CaptureStdout(nullptr);
  }
};

TEST_P(ColorVariable, ReadsTwoNumbers) {
  const ColorCase& c = GetParam();
  ResetRunState();
  // The other spelling is removed first so that the value under test is the one that can be found.
  unsetenv("KYP_COLOR");
  setenv("KYP_color", c.value, 1);
  std::string out;
  dos::CaptureStdout(&out);
  int code = kyptest::ExitCodeOf([] { ReadColorVariable(); });
  // Capturing stops before the checks, as out is a local string and must not be written to once
  // the test has ended.
  dos::CaptureStdout(nullptr);
  EXPECT_EQ(code, c.exit) << '"' << c.value << '"';
  if (c.exit == -1) {
    EXPECT_EQ(run.settings.BackgroundColor, c.background);
    EXPECT_EQ(run.settings.ForegroundColor, c.foreground);
    EXPECT_EQ(out, "");
  } else {
    EXPECT_EQ(out, "KYP: KYP_color specification is incorrect\n");
  }
}

// Both numbers run from 0 to 16 and must differ: "16 0" passes, "1 17" and "3 3" do not. "$a $F"
// is read as 10 and 15. An empty value counts as not set and leaves the colours at 0 and 7,
// whereas blanks alone, a third number or a trailing blank are errors.
INSTANTIATE_TEST_SUITE_P(
    Colors, ColorVariable,
    ::testing::Values(ColorCase{"1 14", -1, 1, 14}, ColorCase{"1   14", -1, 1, 14},
                      ColorCase{"  1 14", -1, 1, 14}, ColorCase{"16 0", -1, 16, 0},
                      ColorCase{"$a $F", -1, 10, 15}, ColorCase{"", -1, 0, 7},
                      ColorCase{"14", 12, 0, 0}, ColorCase{"3 3", 12, 0, 0},
                      ColorCase{"1 17", 12, 0, 0}, ColorCase{"17 1", 12, 0, 0},
                      ColorCase{"1 14 ", 12, 0, 0}, ColorCase{"1 14 3", 12, 0, 0},
                      ColorCase{"256 0", 12, 0, 0}, ColorCase{"   ", 12, 0, 0},
                      ColorCase{"x 1", 12, 0, 0}));

// The host call reads the caller's text from a real descriptor.
class HostCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    path_ = dir_ / "host";
    // 300 bytes are enough for the texts placed at small offsets and far too few for offset
    // 0xFFF0, which the test of unusable addresses relies on.
    kyptest::WriteFile(path_, std::string(300, '.'));
    fd_ = ::open(path_.c_str(), O_RDWR);
    // A failed assertion here skips the test body but not TearDown, so TearDown has to check fd_
    // before closing it.
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // Puts a length-prefixed text at offset and returns the address.
  uint32_t Place(const std::string& text, uint16_t offset) {
    // The length goes into one byte in front of the text, which limits a text to 255 characters.
    std::string bytes(1, static_cast<char>(text.size()));
    bytes += text;
    EXPECT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    // The descriptor fills the upper 16 bits and the offset the lower 16. Descriptor 5 with offset
    // 17 gives 5 * 65536 + 17 = 327697.
    return (static_cast<uint32_t>(fd_) << 16) | offset;
  }
  kyptest::TempDir dir_;
  std::string path_;
  int fd_ = -1;
};

struct HostCase {
  const char* text;
  bool hostCall;
  uint8_t maxWindow;
  uint8_t placement;
};

// Deriving from the plain fixture and adding the parameter interface lets the table share SetUp
// and Place with the TEST_F cases below.
class HostCallTable : public HostCallTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostCallTable, ReadsTheCallersText) {
  const HostCase& c = GetParam();
  // An offset other than 0 makes sure that the lower half of the address is used as well.
  const uint32_t address = Place(c.text, 17);
  run.CommandTail = "/x " + std::to_string(address) + " bi";
  CheckHostCall();
  EXPECT_EQ(run.HostCall, c.hostCall);
  if (c.hostCall) {
    EXPECT_EQ(run.HostAddress, address);
  }
  EXPECT_EQ(run.settings.MaxWindowSize, c.maxWindow);
  EXPECT_EQ(run.settings.WindowPlacement, c.placement);
  // "/x" and its number are removed whether or not the text is accepted, so the rest of the
  // command line looks like an ordinary run.
  EXPECT_EQ(ParameterCount(run.CommandTail), 1);
  EXPECT_EQ(Parameter(run.CommandTail, 1), "bi");
}

// The text must start with "KYP" in capitals; after "kyp" its options are ignored and the window
// settings keep 255 and 'C'. The options may follow without a blank, as in "KYP/b/w9". A size of 1
// or one that is no number leaves 255 in place.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostCallTable,
    ::testing::Values(HostCase{"KYP", true, 255, 'C'}, HostCase{"kyp /w10 /t", false, 255, 'C'},
                      HostCase{"KYP /w10 /t", true, 10, 'T'}, HostCase{"KYP/b/w9", true, 9, 'B'},
                      HostCase{"KYP /b /t", true, 255, 'T'}, HostCase{"KYP /w1", true, 255, 'C'},
                      HostCase{"KYP /wxy /c", true, 255, 'C'}, HostCase{"KY", false, 255, 'C'}));

TEST_F(HostCallTest, HexadecimalAddress) {
  const uint32_t address = Place("KYP /b", 3);
  char hex[16];
  // "$" and at most eight digits with the closing zero need ten characters, so the buffer of 16
  // has room.
  std::snprintf(hex, sizeof hex, "$%X", address);
  run.CommandTail = std::string("bi /x ") + hex;
  // "/x" is cut first, so the address is parameter 2 here and bi is read.
  CheckHostCall();
  EXPECT_FALSE(run.HostCall);
  // The word "bi" was consumed in place of the number, which leaves the address as the first
  // parameter. The number therefore has to be the first parameter of the line.
  EXPECT_EQ(Parameter(run.CommandTail, 1), hex);
  run.CommandTail = std::string("/x ") + hex + " bi";
  CheckHostCall();
  EXPECT_TRUE(run.HostCall);
  EXPECT_EQ(run.settings.WindowPlacement, 'B');
}

// Four kinds of bad address are tried: zero, text that is no number, a descriptor that is not open
// and an offset behind the end of the file. Each must leave the window settings alone and still
// take "/x" and its number off the line.
TEST_F(HostCallTest, UnusableAddressesAreOrdinaryRuns) {
  const uint32_t good = Place("KYP /t", 0);
  const uint32_t closedFd = (static_cast<uint32_t>(fd_ + 50) << 16);
  const uint32_t pastEnd = (static_cast<uint32_t>(fd_) << 16) | 0xFFF0;
  for (const std::string& number :
       {std::string("0"), std::string("abc"), std::to_string(closedFd), std::to_string(pastEnd)}) {
    ResetRunState();
    run.CommandTail = "/x " + number + " bi";
    CheckHostCall();
    EXPECT_FALSE(run.HostCall) << number;
    EXPECT_EQ(run.settings.WindowPlacement, 'C') << number;
    EXPECT_EQ(Parameter(run.CommandTail, 1), "bi") << number;
  }
  // Without "/x" nothing is read or removed.
  ResetRunState();
  // The address is a valid one, so it is the missing "/x" alone that keeps the call from being
  // recognised.
  run.CommandTail = std::to_string(good) + " bi";
  CheckHostCall();
  EXPECT_FALSE(run.HostCall);
  EXPECT_EQ(ParameterCount(run.CommandTail), 2);
}

}  // namespace
}  // namespace kyp
