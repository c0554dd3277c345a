/*
 * Runs the whole configurator on a copy of the KYP executable, with typed keys as a string, and
 * checks the exit code, the bytes in the file, its time, the screen and standard output. A key
 * string answers the questions in order: an item number and Enter, the item's own fields, and 0
 * with Enter to save. When the keys run out before a save, the run ends with kNoPatches, which
 * several tests use to look at the screen as it stood. The fixture's SetUp puts unusual values
 * into the block before each test.
 */
#include "kyp-cfg/configurator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "tests/support/configurator_fixture.h"

namespace kypcfgtest {
namespace {

using ByteList = std::vector<unsigned char>;

// Working fields, fillers, HistoryChar and WindowPlacement set to values the
// shipped block never has, so that a configurator that rewrites them from
// defaults is caught by every case below.
const std::vector<std::pair<size_t, ByteList>> kUnusualUntouchedFields = {
    {0x0D, {0x11}},
    {0x2F, {0x22}},
    {0x43, {'#'}},
    {0x44, {1, 2, 3, 4, 5, 6, 7}},
    {0x4C, {'B'}},
};

// The offset counts from the start of the block, not of the file.
struct Change {
  size_t offset;
  ByteList bytes;
};

// The changes are laid over the starting block to get the expected one; an empty list means that
// the block must come out as it was.
struct ItemCase {
  const char* name;
  std::string keys;  // everything typed, ending with the save choice
  std::vector<Change> changes;
};

ByteList Text(std::string_view s) { return ByteList(s.begin(), s.end()); }

class ConfiguratorTest : public KypCopyTest {
 protected:
  void SetUp() override {
    KypCopyTest::SetUp();
    for (const auto& [offset, bytes] : kUnusualUntouchedFields) PatchBlock(offset, bytes);
  }
};

TEST_F(ConfiguratorTest, EachItemPatchesItsBytesAndNothingElse) {
  // Six backspaces erase the program name DF.COM.
  const std::string bs6(6, '\b');
  // "1\r12\r3\r0\r" picks item 1, gives foreground 12 (0x36) and background 3 (0x35), then saves.
  // After a refused value the same question comes again, so in "3\r300\r45\r0\r" the 45 is the
  // second answer to item 3. Item 2 steps from '*' to '=' to blank and back, hence no change after
  // three times. For item 13, 0x00 and 0x0E hold the lengths of name and parameters, with the
  // texts right behind them: "/x %dir%" gives length 8 at 0x0E and its text from 0x0F. Three
  // backspaces and "exe" change the name from its fourth character, at 0x04.
  const std::vector<ItemCase> cases = {
      {"colours", "1\r12\r3\r0\r", {{0x36, {12}}, {0x35, {3}}}},
      {"colours kept by Enter", "1\r\r5\r0\r", {{0x35, {5}}}},
      {"default command line once", "2\r0\r", {{0x37, {'='}}}},
      {"default command line twice", "2\r2\r0\r", {{0x37, {' '}}}},
      {"default command line three times", "2\r2\r2\r0\r", {}},
      {"history size", "3\r95\r0\r", {{0x38, {95}}}},
      {"history size 300 asked again", "3\r300\r45\r0\r", {{0x38, {45}}}},
      {"history size not a number asked again", "3\rx\r35\r0\r", {{0x38, {35}}}},
      {"history size negative asked again", "3\r-1\r35\r0\r", {{0x38, {35}}}},
      {"history size empty keeps it", "3\r\r0\r", {}},
      {"unknown directories", "4\r3\r0\r", {{0x39, {3}}}},
      {"unknown directories 5 asked again", "4\r5\r4\r0\r", {{0x39, {4}}}},
      {"test drive active", "5\r0\r", {{0x3A, {1}}}},
      {"graphics", "6\r0\r", {{0x3B, {0}}}},
      {"highlight line", "7\r0\r", {{0x3C, {1}}}},
      {"current drive selection kept by Enter", "8\r\r0\r", {}},
      {"current drive selection 1", "8\r1\r0\r", {{0x3D, {1}}}},
      {"current drive selection 3 asked again", "8\r3\r0\r0\r", {{0x3D, {0}}}},
      {"menu choices", "9\r0\r", {{0x3E, {0}}}},
      {"window size", "10\r40\r0\r", {{0x3F, {40}}}},
      {"exact match", "11\r0\r", {{0x40, {1}}}},
      {"shrink", "12\r2\r0\r", {{0x42, {2}}}},
      {"upper case", "14\r0\r", {{0x41, {1}}}},
      {"wait in window", "15\r0\r", {{0x4B, {0}}}},
      {"toggled twice", "6\r6\r0\r", {}},
      // Enter keeps the text but drops its trailing blanks; the blanks stay
      // behind the shorter length.
      {"external program", "13\r" + bs6 + "vc.exe\r\r0\r",
       {{0x00, {6}}, {0x01, Text("vc.exe")}, {0x0E, {5}}}},
      {"external parameters", "13\r\r" + std::string(5, '\b') + "/x %dir%\r0\r",
       {{0x00, {6}}, {0x0E, {8}}, {0x0F, Text("/x %dir%")}}},
      {"Esc keeps the editing", "13\r\b\b\bexe\x1b\r0\r",
       {{0x00, {6}}, {0x04, Text("exe")}, {0x0E, {5}}}},
      {"choice 16 asked again", "16\r5\r0\r", {{0x3A, {1}}}},
  };
  const ByteList before = Block();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so that no edit carries over. The copy also loses the
    // unusual values that SetUp put in, which is why they are patched in again and the block is
    // compared with the first one.
    std::filesystem::copy_file(KYP_BINARY, Exe(), std::filesystem::copy_options::overwrite_existing);
    for (const auto& [offset, bytes] : kUnusualUntouchedFields) PatchBlock(offset, bytes);
    ASSERT_EQ(Block(), before);
    const ByteList fileBefore = FileBytes();
    EXPECT_EQ(Run(c.keys), kypcfg::ExitCode::kDone);
    ByteList expected = before;
    for (const auto& change : c.changes)
      std::copy(change.bytes.begin(), change.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(change.offset));
    EXPECT_EQ(Block(), expected);
    // Only the block changed in the file.
    ByteList after = FileBytes();
    ASSERT_EQ(after.size(), fileBefore.size());
    // Puts the old block into the new file image. What still differs after that lies outside the
    // block.
    std::copy(fileBefore.begin() + static_cast<std::ptrdiff_t>(blockAt_),
              fileBefore.begin() + static_cast<std::ptrdiff_t>(blockAt_ + kBlockSize),
              after.begin() + static_cast<std::ptrdiff_t>(blockAt_));
    EXPECT_TRUE(after == fileBefore);
    // Writing changes the file's time; Save sets back the time read before the menu was shown.
    EXPECT_TRUE(SameTime(MTime(Exe()), kStamp));
  }
}

TEST_F(ConfiguratorTest, ExtendedKeysDoNothingInFields) {
  // F2 would read as "2" if it were taken; Up and Alt-X are plain extended keys.
  EXPECT_EQ(RunKeys({{0, 0x3C}, {0, 0x48}, {0, 0x2D}}, "5\r0\r"), kypcfg::ExitCode::kDone);
  EXPECT_EQ(Block()[0x3A], 1);
  // Had F2 been taken as "2", item 2 would have moved the default command line on from '*'.
  EXPECT_EQ(Block()[0x37], '*');
  // One prompt is recorded for each key waited for, as it looks before that key. Entries 0 to 2
  // belong to the three extended keys, 3 to the "5", still with an empty field, and 4 to the Enter
  // after it.
  EXPECT_EQ(screen_->prompts.at(3), "Your choice  ..");
  EXPECT_EQ(screen_->prompts.at(4), "Your choice  5.");
}

TEST_F(ConfiguratorTest, ProgramNameHoldsEightCharactersInLowerCase) {
  EXPECT_EQ(Run("13\r" + std::string(6, '\b') + "ABCDEFGHI\r\r0\r"), kypcfg::ExitCode::kDone);
  const ByteList block = Block();
  EXPECT_EQ(block[0x00], 8);
  EXPECT_EQ(ByteList(block.begin() + 1, block.begin() + 9), Text("abcdefgi"));
  // The field holds 12; what stood behind the eighth character stays.
  EXPECT_EQ(ByteList(block.begin() + 9, block.begin() + 13), Text("    "));
}

TEST_F(ConfiguratorTest, OldValueOfferedInParenthesesExceptZero) {
  // Foreground 7 is offered; background 0 is not, and Enter alone asks again.
  EXPECT_EQ(Run("1\r\r\r4\r0\r"), kypcfg::ExitCode::kDone);
  // The first Enter after the item keeps foreground 7. The second gives no background, so the
  // question is repeated and 4 answers it.
  EXPECT_EQ(Block()[0x36], 7);
  EXPECT_EQ(Block()[0x35], 4);
  const std::vector<std::string> expected = {
      "Your choice  ..",          "Your choice  1.",
      "Foregroundcolor: (7) ..",  "Backgroundcolor: ..",
      "Backgroundcolor: ..",      "Backgroundcolor: 4.",
      "Your choice  ..",
  };
  // Stops here if too few prompts were recorded, since the range built below would run past the
  // end. The list leaves out the last one, before the final Enter.
  ASSERT_GE(screen_->prompts.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(screen_->prompts.begin(),
                                     screen_->prompts.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
}

TEST_F(ConfiguratorTest, HelpLinesOfItemShownBelowTheInputRow) {
  // Rows are given as on a 25-row screen; the loop below shifts them for 24 rows.
  struct HelpCase {
    std::string item;
    std::map<int, std::string> rows;
  };
  const std::vector<HelpCase> cases = {
      {"1", {{21, "Black     0 ; Blue          1 ; Green       2 ; Cyan       3"},
             {24, "LightRed 12 ; LightMagenta 13 ; Yellow     14 ; White     15"}}},
      {"4", {{21, " 0: do not add unknown directories to KYP-database"},
             {25, " 4: rescan complete drive"}}},
      {"8", {{21, " 0: show information on all non-removable drives"},
             {23, " 2: only show current drive information if it is a removable drive"}}},
      {"12", {{22, " 1: shrink searchstring"}, {23, " 2: shrink searchstring and show popup when shrunk"}}},
  };
  // On 24 rows (80 x 24) input and help move up by one, below the menu's
  // last item, and nothing scrolls.
  for (const int rows : {25, 24}) {
    screenRows_ = rows;
    const int up = 25 - rows;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.item + " on " + std::to_string(rows) + " rows");
      // End of input while the item asks: the screen still shows its help.
      EXPECT_EQ(Run(c.item + "\r"), kypcfg::ExitCode::kNoPatches);
      // On 24 rows the help line of row 25 is expected in row 24, and one of row 21 in row 20.
      for (const auto& [row, text] : c.rows) EXPECT_EQ(RowText(row - up), text);
      // The message replaces the question in the input row. The help starts one row lower and
      // therefore stays readable.
      EXPECT_EQ(RowText(20 - up), "No patches made");
      // Title and last item keep rows 1 and 18 on both screen heights; a scrolled screen would
      // have moved them.
      EXPECT_EQ(RowText(1).substr(0, 12), "KYP-CFG 2.21");
      EXPECT_EQ(RowText(18).substr(0, 21), "15. (/w) Wait in menu");
    }
  }
}

TEST_F(ConfiguratorTest, MenuShowsEveryValueAtItsColumn) {
  PatchBlock(0x35, {1, 14});  // background 1, foreground 14
  PatchBlock(0x3A, {1});
  // Input ends at the first question: the menu stays on the screen.
  EXPECT_EQ(Run(""), kypcfg::ExitCode::kNoPatches);
  struct At {
    int row;
    int column;
    std::string text;
  };
  // Item n stands in row n + 3, so item 13 is in row 16. Labels start in column 1 and values in
  // column 48; item 13 also shows its program name in column 35.
  const std::vector<At> cells = {
      {3, 1, " 0. Quit and Save changes in c:\\kyp"},
      {4, 1, " 1. ForeGround/BackGround color"},
      {4, 48, "14 1"},
      {5, 1, " 2. (/0) default commandline (0 parameters)"},
      {5, 48, "*"},
      {6, 48, "20"},
      {7, 48, "1"},
      {8, 1, " 5. (/i) test if drive is active"},
      {8, 48, "OFF"},  // stored 1: inactive drives included, so not tested
      {9, 48, "ON"},
      {10, 48, "OFF"},
      {11, 48, "2"},
      {12, 48, "ON"},
      {13, 1, "10. maximum popup-window size"},
      {13, 48, "255"},
      {14, 48, "OFF"},
      {15, 48, "1"},
      {16, 1, "13. External Program"},
      {16, 35, "DF.COM"},
      {16, 48, "%dir%"},
      {17, 48, "OFF"},
      {18, 1, "15. (/w) Wait in menu"},
      {18, 48, "ON"},
  };
  for (const auto& at : cells) {
    SCOPED_TRACE(at.row);
    std::string row = RowText(at.row);
    // Padding keeps substr within the text when a row is shorter than the column asked for, so
    // that a missing value shows as a mismatch and not as an exception.
    row.resize(80, ' ');
    EXPECT_EQ(row.substr(static_cast<size_t>(at.column - 1), at.text.size()), at.text);
    EXPECT_EQ(kyptest::AttrAtXY(at.column, at.row), 0x1E);  // yellow on blue
  }
  EXPECT_EQ(RowText(2), "");
  EXPECT_NE(RowText(1).find("2.21"), std::string::npos);
  // Title in the reverse pair across the row; only three background bits.
  EXPECT_EQ(kyptest::AttrAtXY(1, 1), 0x61);
  // Foreground 1 and background 14 swapped: 14 keeps its low three bits, 6, and 6 * 16 + 1 is
  // 0x61. Columns 1 and 80 together show that the bar spans the row.
  EXPECT_EQ(kyptest::AttrAtXY(80, 1), 0x61);
  EXPECT_EQ(kyptest::AttrAtXY(80, 3), 0x1E);
}

TEST_F(ConfiguratorTest, CancelLeavesTheFileUntouched) {
  // \x03 is Ctrl-C. Two cases toggle item 6 first, which changes the block in memory; the file
  // must not show it, because writing happens only on the save choice.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"at the choice", "\x03"},
      {"inside a number after an edit", "6\r3\r9\x03"},
      {"inside the program name", "13\r\bx\x03"},
      {"end of input", "6\r"},
  };
  const ByteList before = FileBytes();
  for (const auto& [name, keys] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run(keys), kypcfg::ExitCode::kNoPatches);
    EXPECT_TRUE(FileBytes() == before);
    EXPECT_TRUE(SameTime(MTime(Exe()), kStamp));
    EXPECT_EQ(RowText(20), "No patches made");
  }
}

TEST_F(ConfiguratorTest, SaveAtOnceKeepsBlockAndTime) {
  const ByteList before = FileBytes();
  EXPECT_EQ(Run("0\r"), kypcfg::ExitCode::kDone);
  // The block is still decoded, encoded and written here, so equality also shows that the unusual
  // values survive the round trip.
  EXPECT_TRUE(FileBytes() == before);
  EXPECT_TRUE(SameTime(MTime(Exe()), kStamp));
  EXPECT_EQ(RowText(20), "Patches have been made to c:\\kyp");
  // The success message goes to the screen. Standard output would get only the advice about KYP
  // variables, and none is set.
  EXPECT_EQ(out_, "");
}

TEST_F(ConfiguratorTest, OverrideVariablesAreNamedAfterSaving) {
  // The program ends these lines with \r\n; the captured text has a plain \n.
  const std::string head =
      "In order to let KYP perform as indicated above, \n"
      "you must disable your KYP setting(s) by entering\n\n";
  struct WarnCase {
    std::map<std::string, std::string> env;
    std::string out;
  };
  // The variable is named in the case in which it was set, so KYP_color stays KYP_color. A KYP
  // that is set but empty brings no advice.
  const std::vector<WarnCase> cases = {
      {{{"KYP", "/m"}}, head + "   unset KYP\n"},
      {{{"KYP_color", "1 14"}}, head + "   unset KYP_color\n"},
      {{{"KYP", "c:\\db.idx"}, {"KYP_COLOR", "0 7"}}, head + "   unset KYP\n   unset KYP_COLOR\n"},
      {{{"KYP", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    out_.clear();
    for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(Run("0\r"), kypcfg::ExitCode::kDone);
    EXPECT_EQ(out_, c.out);
    // Removed before the next case, which would otherwise get an additional unset line.
    for (const auto& [name, value] : c.env) unsetenv(name.c_str());
  }
}

TEST_F(ConfiguratorTest, ExecutableNamedByKypExe) {
  kyptest::MakeTree(dir_.path(), {"elsewhere", "work"});
  std::filesystem::rename(Exe(), dir_ / "elsewhere/kyp-2");
  setenv("KYP_EXE", (dir_ / "elsewhere/kyp-2").c_str(), 1);
  // Starting in the empty work directory makes sure that the executable is not found in the
  // current directory; its new name, kyp-2, has to come from KYP_EXE.
  kyptest::StartIn("c=" + dir_.path(), dir_ / "work");
  EXPECT_EQ(Run("6\r0\r"), kypcfg::ExitCode::kDone);
  unsetenv("KYP_EXE");
  EXPECT_EQ(RowText(20), "Patches have been made to c:\\elsewhere\\kyp-2");
  auto bytes = ReadAll(dir_ / "elsewhere/kyp-2");
  // Item 6 switches graphics off at 0x3B. The rename leaves the contents alone, so blockAt_ still
  // holds.
  EXPECT_EQ(bytes[blockAt_ + 0x3B], 0);
}

TEST_F(ConfiguratorTest, ExecutableFoundAlongPath) {
  kyptest::MakeTree(dir_.path(), {"bin", "work"});
  std::filesystem::rename(Exe(), dir_ / "bin/kyp");
  // The first PATH entry names a directory that was never made; the search has to go on to the
  // second.
  setenv("PATH", ((dir_ / "empty") + ":" + (dir_ / "bin")).c_str(), 1);
  kyptest::StartIn("c=" + dir_.path(), dir_ / "work");
  EXPECT_EQ(Run("9\r0\r"), kypcfg::ExitCode::kDone);
  EXPECT_EQ(RowText(20), "Patches have been made to c:\\bin\\kyp");
  EXPECT_EQ(ReadAll(dir_ / "bin/kyp")[blockAt_ + 0x3E], 0);
}

TEST_F(ConfiguratorTest, RefusedFiles) {
  struct RefusalCase {
    const char* name;
    std::function<void()> prepare;
    kypcfg::ExitCode code;
    std::string out;
  };
  using enum kypcfg::ExitCode;
  const std::string self = dos::OwnProgramPath();
  // Both files that cannot be configured end with kDone. Cutting at blockAt_ + 76 leaves the block
  // one byte short, which is a read error before the marker is looked at.
  const std::vector<RefusalCase> cases = {
      {"no kyp", [&] { std::filesystem::remove(Exe()); }, kNotFound, "KYP.EXE could not be found/opened\n"},
      {"marker changed", [&] { PatchBlock(0x34, {0}); }, kDone, "c:\\kyp can not be configured by " + self + "\n"},
      {"no signature", [&] { kyptest::WriteFile(Exe(), std::string(100000, 'x')); }, kDone,
       "c:\\kyp can not be configured by " + self + "\n"},
      {"block cut short", [&] { std::filesystem::resize_file(Exe(), blockAt_ + 76); }, kFileError,
       "Error reading c:\\kyp\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::copy_file(KYP_BINARY, Exe(), std::filesystem::copy_options::overwrite_existing);
    c.prepare();
    // Stamped after prepare, whose own writes would change the time again.
    SetMTime(Exe(), kStamp);
    // The first case removes the executable, so there is nothing to read or to compare.
    const ByteList before = std::filesystem::exists(Exe()) ? FileBytes() : ByteList{};
    out_.clear();
    EXPECT_EQ(Run("6\r0\r"), c.code);
    EXPECT_EQ(out_, c.out);
    if (std::filesystem::exists(Exe())) {
      EXPECT_TRUE(FileBytes() == before);
      EXPECT_TRUE(SameTime(MTime(Exe()), kStamp));
    }
    EXPECT_TRUE(screen_->prompts.empty());  // no menu was shown
  }
  // An empty program path would make the expected messages above meaningless.
  ASSERT_FALSE(self.empty());
}

// Opening for writing fails even for root here.
TEST_F(ConfiguratorTest, KypExeNamingADirectoryRefused) {
  kyptest::MakeTree(dir_.path(), {"kyp.d"});
  setenv("KYP_EXE", (dir_ / "kyp.d").c_str(), 1);
  EXPECT_EQ(Run("0\r"), kypcfg::ExitCode::kNotFound);
  unsetenv("KYP_EXE");
  EXPECT_EQ(out_, "KYP.EXE could not be found/opened\n");
  EXPECT_TRUE(screen_->prompts.empty());
}

TEST_F(ConfiguratorTest, ReadOnlyExecutableRefused) {
  // The configurator opens the file for reading and writing at once, so a missing write permission
  // ends the run before the menu and not at the save.
  chmod(Exe().c_str(), 0555);
  if (access(Exe().c_str(), W_OK) == 0) GTEST_SKIP() << "can write a read-only file (root)";
  const ByteList before = FileBytes();
  EXPECT_EQ(Run("0\r"), kypcfg::ExitCode::kNotFound);
  EXPECT_EQ(out_, "KYP.EXE could not be found/opened\n");
  EXPECT_TRUE(screen_->prompts.empty());
  EXPECT_TRUE(FileBytes() == before);
}

}  // namespace
}  // namespace kypcfgtest
