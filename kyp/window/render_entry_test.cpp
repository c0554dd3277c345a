/*
 * Renders directory records with the list functions and compares the result with exact strings, or
 * with the characters and attributes of single screen cells. The text tests clear the run state,
 * load a buffer of records, set the match list and then call RenderEntry, which reads its
 * neighbours and settings from the shared run. Settings are therefore changed after the reset and
 * before the call. The screen tests use a fixture that also opens a popup window, and read back
 * what the three line functions wrote there.
 */
#include "kyp/window/render_entry.h"

#include <gtest/gtest.h>

#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "kyp/screen/text_screen.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

using namespace kyptest;
using kyp::run;

namespace {

const kyp::SearchQuery kStart;  // a search as it starts: every drive, no subtree

struct RenderCase {
  const char* name;
  std::vector<uint16_t> list;  // offsets in the small database
  bool graphics;
  bool upper;
  // One string for each offset in list, in the same order, because the test indexes both with the
  // same counter.
  std::vector<std::string> expected;
};

class RenderSmallDatabase : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderSmallDatabase, EveryItemOfTheList) {
  const RenderCase& c = GetParam();
  kyptest::FreshRun();
  LoadBuffer(kSmallDatabase);
  SetMatchList(c.list);
  for (size_t i = 0; i < c.list.size(); ++i) {
    // Match list items count from 1. RenderEntry takes the entry above from item - 1 and scans the
    // later ones, so a wrong number would change the connectors.
    const auto item = static_cast<uint16_t>(i + 1);
    EXPECT_EQ(kyp::RenderEntry(Db(), kStart, c.list[i], {.graphics = c.graphics, .upperCase = c.upper}, item), c.expected[i]) << "item " << item;
  }
}

// A record takes four bytes plus its name, so c: at 0 is followed by dos at 6, temp at 13, util at
// 21, d: at 29 and work at 35. In the tree case temp is drawn below dos: the three columns of dos
// become a corner and two dashes, and the column of c: gets a bar because util is still to come.
// An entry with no listed neighbour on its drive is written in full.
INSTANTIATE_TEST_SUITE_P(
    Lists, RenderSmallDatabase,
    ::testing::Values(
        RenderCase{"tree", {0, 6, 13, 21}, true, false,
                   {"c:\\", kTee + kDash + " dos", kBar + "  " + kCorner + kDash + kDash + " temp",
                    kCorner + kDash + " util"}},
        RenderCase{"plain", {0, 6, 13, 21}, false, false,
                   {"c:\\", "c:\\dos", "c:\\dos\\temp", "c:\\util"}},
        RenderCase{"upper", {0, 6, 13, 21}, true, true,
                   {"C:\\", kTee + kDash + " DOS", kBar + "  " + kCorner + kDash + kDash + " TEMP",
                    kCorner + kDash + " UTIL"}},
        RenderCase{"plainUpper", {13, 35}, false, true, {"C:\\DOS\\TEMP", "D:\\WORK"}},
        RenderCase{"siblingOfDeepItem", {13, 21}, true, false,
                   {"c:\\dos\\temp", kCorner + kDash + " util"}},
        RenderCase{"otherDrive", {21, 29, 35}, true, false,
                   {"c:\\util", "d:\\", kCorner + kDash + " work"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A deeper tree on two drives:
//   c:\  dos  dos\temp  util  util\bin  util\bin\x  util\doc
//   d:\  work  work\src
struct Deep {
  uint16_t c, dos, temp, util, bin, x, doc, d, work, src;
  // Parents are added before their children, because the walk up ends at any parent whose offset
  // is not lower than the child's.
  Deep() {
    RecordBytes t;
    c = t.Root('c');
    dos = t.Dir(c, "dos");
    temp = t.Dir(dos, "temp");
    util = t.Dir(c, "util");
    bin = t.Dir(util, "bin");
    x = t.Dir(bin, "x");
    doc = t.Dir(util, "doc");
    d = t.Root('d');
    work = t.Dir(d, "work");
    src = t.Dir(work, "src");
    bytes = t.bytes();
  }
  std::vector<uint8_t> bytes;
};

// The walk up from bin writes bin and util, as neither lies on the path of temp above it. At c:
// the two paths meet, so the two columns of the drive become the connector.
TEST(RenderEntry, UnlistedParentIsWrittenOutBelowTheCommonAncestor) {
  kyptest::FreshRun();
  Deep f;
  LoadBuffer(f.bytes);
  SetMatchList({f.temp, f.bin});
  EXPECT_EQ(kyp::RenderEntry(Db(), kStart, f.bin, {.graphics = true}, 2), kCorner + kDash + " util\\bin");
}

// The connector of bin is a tee because the scan of later items passes x, which lies below bin,
// and then finds doc under util. For the same reason x has a bar in the column of util. When doc
// is drawn, the next item is on d:, so its connector is a corner.
TEST(RenderEntry, VerticalLinesAndTeesFollowTheLaterItems) {
  kyptest::FreshRun();
  Deep f;
  LoadBuffer(f.bytes);
  SetMatchList({f.c, f.util, f.bin, f.x, f.doc, f.d});
  const std::vector<std::string> expected = {
      "c:\\",
      kCorner + kDash + " util",
      "   " + kTee + kDash + kDash + kDash + " bin",
      "   " + kBar + "    " + kCorner + kDash + kDash + " x",
      "   " + kCorner + kDash + kDash + kDash + " doc",
      "d:\\",
  };
  for (uint16_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(kyp::RenderEntry(Db(), kStart, run.MatchList[i], {.graphics = true}, i), expected[i - 1]) << "item " << i;
  }
  // Only the items on display count: with doc left out, bin is the last child.
  run.settings.DrawnEntryCount = 4;
  EXPECT_EQ(kyp::RenderEntry(Db(), kStart, f.bin, {.graphics = true}, 3), "   " + kCorner + kDash + kDash + kDash + " bin");
}

TEST(RenderEntry, SubtreeModeShowsPathsOnTheSearchDrive) {
  kyptest::FreshRun();
  Deep f;
  LoadBuffer(f.bytes);
  SetMatchList({f.util, f.bin, f.doc});
  kyp::SearchQuery query;
  query.SubtreeMode = true;
  query.SubtreeRoot = "c:\\util";
  query.SearchDrive = 'x';
  EXPECT_EQ(kyp::RenderEntry(Db(), query, f.util, kyp::kPlainPath, 0), "x:");
  EXPECT_EQ(kyp::RenderEntry(Db(), query, f.bin, kyp::kPlainPath, 0), "x:\\bin");
  // The drive letter in front is not folded.
  EXPECT_EQ(kyp::RenderEntry(Db(), query, f.bin, {.upperCase = true}, 0), "x:\\BIN");
  // Tree characters in front: the root's columns collapse into two.
  EXPECT_EQ(kyp::RenderEntry(Db(), query, f.bin, {.graphics = true}, 2), kTee + kDash + " bin");
  EXPECT_EQ(kyp::RenderEntry(Db(), query, f.doc, {.graphics = true}, 3), kCorner + kDash + " doc");
}

// A history record is drawn from its parent, the directory it stands for. The second item meets
// the first at dos and shares its tag, so it gets a connector. The fourth shares branches with
// earlier items, but the item directly above has tag d, so nothing is joined.
TEST(RenderEntry, HistoryItemsOfAnotherDriveTagAreShownInFull) {
  kyptest::TempDir dir;
  kyptest::MakeTree(dir.path(), {"c", "d"});
  kyptest::StartIn("c=" + (dir / "c") + ";d=" + (dir / "d"), dir / "c");
  kyptest::FreshRun();
  RecordBytes t;
  const uint16_t c = t.Root('c');
  const uint16_t dos = t.Dir(c, "dos");
  const uint16_t temp = t.Dir(dos, "temp");
  const uint16_t d = t.Root('d');
  const uint16_t work = t.Dir(d, "work");
  const uint16_t h1 = t.History(dos, 'c');
  const uint16_t h2 = t.History(temp, 'c');
  const uint16_t h3 = t.History(work, 'd');
  const uint16_t h4 = t.History(temp, 'c');
  LoadBuffer(t.bytes());
  run.settings.HistoryMode = 1;
  SetMatchList({h1, h2, h3, h4});
  const std::vector<std::string> expected = {
      "c:\\dos",
      "   " + kCorner + kDash + kDash + " temp",  // same tag: a branch of the one before
      "d:\\work",                               // other tag: in full
      "c:\\dos\\temp",                          // other tag again
  };
  for (uint16_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(kyp::RenderEntry(Db(), kStart, run.MatchList[i], {.graphics = true}, i), expected[i - 1]) << "item " << i;
  }
  EXPECT_EQ(kyp::RenderEntry(Db(), kStart, h2, kyp::kPlainPath, 0), "c:\\dos\\temp");
}

// Drive x stands for the dos directory of c:, so the stored path c:\dos\temp starts with the true
// root of x. That part is replaced by the tag, leaving x:\temp.
TEST(RenderEntry, HistoryEntryReachedThroughASubstituteShowsItsDrive) {
  kyptest::TempDir dir;
  kyptest::MakeTree(dir.path(), {"dos/temp"});
  kyptest::StartIn("c=" + dir.path() + ";x=" + (dir / "dos"), dir.path());
  kyptest::FreshRun();
  RecordBytes t;
  const uint16_t c = t.Root('c');
  const uint16_t dos = t.Dir(c, "dos");
  const uint16_t temp = t.Dir(dos, "temp");
  const uint16_t h = t.History(temp, 'x');
  LoadBuffer(t.bytes());
  run.settings.HistoryMode = 1;
  SetMatchList({h});
  EXPECT_EQ(kyp::RenderEntry(Db(), kStart, h, kyp::kPlainPath, 0), "x:\\temp");
}

// The length check reports the damage instead of returning a text, so the call runs inside
// ExitCodeOf and its exit code is compared.
TEST(RenderEntry, NameLongerThanTwelveEndsAsCorrupted) {
  kyptest::FreshRun();
  RecordBytes t;
  const uint16_t long13 = t.Dir(t.Root('c'), std::string(13, 'a'));
  LoadBuffer(t.bytes());
  SetMatchList({long13});
  EXPECT_EQ(kyptest::ExitCodeOf([=] { kyp::RenderEntry(Db(), kStart, long13, kyp::kPlainPath, 0); }), kyp::ExitCode::kCorrupted);
}

// A NamePos that does not follow from the parent places the name where it
// says, within the length the names give; the rest stays blank.
TEST(RenderEntry, PlainPathPlacesNamesWhereNamePosSays) {
  struct Case {
    const char* what;
    uint8_t namePos;
    std::string expected;
  };
  // Names are written from the last level up, so the drive overwrites what lies under it. With
  // position 2 the length is 2 + 3 + 1 = 6, and c: covers the backslash and the d, leaving "c:os"
  // and two blanks. Position 1 adds no backslash, so the length is 5.
  const Case cases[] = {{"over the drive", 2, "c:os  "}, {"past the end", 200, "c:    "},
                        {"at the start", 1, "c:s  "}, {"as stored", 4, "c:\\dos"}};
  for (const Case& c : cases) {
    kyptest::FreshRun();
    RecordBytes t;
    const uint16_t dos = t.Record(c.namePos, t.Root('c'), "dos");
    LoadBuffer(t.bytes());
    SetMatchList({dos});
    EXPECT_EQ(kyp::RenderEntry(Db(), kStart, dos, kyp::kPlainPath, 0), c.expected) << c.what;
    // The text already in out must survive, and capitals apply to the appended part alone: x stays
    // small while c: becomes C:.
    std::string out = "x";
    kyp::AppendPlainPath(Db(), dos, true, out);
    EXPECT_EQ(out, "x" + kyp::Upper(c.expected)) << c.what;
  }
}

// The letter is 'A' plus (item - 1) modulo 26, so items 27 and 53 both come back to A.
TEST(LetterPrefix, LettersRepeatEveryTwentySixItems) {
  const std::vector<std::pair<uint16_t, char>> cases = {{1, 'A'}, {2, 'B'}, {26, 'Z'}, {27, 'A'}, {53, 'A'}};
  for (const auto& [item, letter] : cases) {
    EXPECT_EQ(kyp::LetterPrefix(item), (std::string{letter, ' '} + kDoubleBar + " ")) << item;
  }
}

// The highlighted line on a list window at screen row 6 (PopupTop 5).
class HighlightedLine : public ::testing::Test {
 protected:
  // Window counts cells from 1 and CellText from 0, so the window covers columns 6 to 74 and its
  // first row is screen row 6. PopupTop must agree with it, because PageLine writes to row
  // PopupTop + row directly.
  void SetUp() override {
    FreshScreen();
    LoadBuffer(kSmallDatabase);
    SetMatchList({0, 6, 13, 21});
    run.settings.GraphicPaths = 1;
    run.settings.PopupTop = 5;
    video::EnterPopup();
    video::Window(7, 7, 75, 8);
    kyp::UseWindowColours();
  }
};

// The letter prefix fills columns 6 to 9 and the tree characters 10 to 16. The bar starts after
// the last blank or backslash, at column 17.
TEST_F(HighlightedLine, LastSubdirStyleMarksOnlyTheLastName) {
  run.settings.HighlightLine = 0;
  kyp::HighlightedLine(Db(), kStart, 3, 1, true);
  EXPECT_EQ(CellText(6, 6, 15), "C " + kDoubleBar + " " + kBar + "  " + kCorner + kDash + kDash + " temp");
  for (int col = 6; col <= 74; ++col) {
    const bool name = col >= 17 && col <= 20;
    EXPECT_EQ(AttrAt(6, col), name ? 0x70 : 0x07) << "column " << col;
  }
  EXPECT_EQ(video::TextAttr(), 0x07);
}

TEST_F(HighlightedLine, RootIsHighlightedWhole) {
  run.settings.HighlightLine = 0;
  kyp::HighlightedLine(Db(), kStart, 1, 1, false);
  EXPECT_EQ(CellText(6, 6, 3), "c:\\");
  for (int col = 6; col <= 74; ++col) EXPECT_EQ(AttrAt(6, col), col <= 8 ? 0x70 : 0x07) << col;
}

// The prefix is written before the bar colours are set, and the rest of the row is cleared after,
// so the bar runs on to column 74 past the end of the text.
TEST_F(HighlightedLine, WholeLineStyleBarsTheRowButNotTheLetters) {
  run.settings.HighlightLine = 1;
  kyp::HighlightedLine(Db(), kStart, 3, 1, true);
  for (int col = 6; col <= 74; ++col) EXPECT_EQ(AttrAt(6, col), col <= 9 ? 0x07 : 0x70) << col;
  EXPECT_EQ(video::TextAttr(), 0x07);
}

// PlainLine clears to the end of the row after its text, which removes the longer bar: seven
// characters leave columns 13 to 74, or 62 blanks.
TEST_F(HighlightedLine, PlainLineReplacesTheBar) {
  run.settings.HighlightLine = 1;
  kyp::HighlightedLine(Db(), kStart, 3, 1, false);
  kyp::PlainLine(Db(), kStart, 4, 1, false);
  EXPECT_EQ(CellText(6, 6, 7), kCorner + kDash + " util");
  for (int col = 6; col <= 74; ++col) EXPECT_EQ(AttrAt(6, col), 0x07) << col;
  EXPECT_EQ(CellText(6, 13, 62), std::string(62, ' '));
}

// A chain of lvl01-abcdef, lvl02-abcdef, ...: level k has a path of 2 + 13k.
std::vector<uint16_t> DeepChain(int levels) {
  // The root is chain[0], so an index equals its level. Nineteen levels give 249 characters; a
  // twentieth would give 262, more than a path may hold. The loaded buffer replaces the fixture's,
  // so the match list has to be set again afterwards.
  RecordBytes t;
  uint16_t at = t.Root('c');
  std::vector<uint16_t> chain{at};
  for (int k = 1; k <= levels; ++k) {
    const std::string digits = (k < 10 ? "0" : "") + std::to_string(k);
    chain.push_back(at = t.Dir(at, "lvl" + digits + "-abcdef"));
  }
  LoadBuffer(t.bytes());
  return chain;
}

TEST_F(HighlightedLine, DeepEntriesShowTheirNamesInsideTheListWindow) {
  // Paths of 80, 132, 197 and 249 characters, one below the other.
  const std::vector<uint16_t> chain = DeepChain(19);
  const std::vector<uint16_t> items = {chain[6], chain[10], chain[15], chain[19]};
  SetMatchList(items);
  video::Window(7, 7, 75, 11);
  for (const bool graphics : {false, true}) {
    for (const bool letters : {false, true}) {
      SCOPED_TRACE(std::string(graphics ? "tree" : "plain") + (letters ? ", letters" : ""));
      run.settings.GraphicPaths = graphics;
      run.settings.HighlightLine = 0;
      const std::string below = CellText(11, 0, 80);
      kyp::PageLine(Db(), kStart, 1, 1, letters);
      kyp::PlainLine(Db(), kStart, 2, 2, letters);
      kyp::HighlightedLine(Db(), kStart, 3, 3, letters);
      kyp::PageLine(Db(), kStart, 4, 4, letters);
      for (int row = 6; row <= 9; ++row) {
        const std::string name = Db().NameAt(items[static_cast<size_t>(row - 6)]);
        // The line ends with the whole name, inside the list window.
        std::string line = CellText(row, 6, 69);
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_TRUE(line.ends_with("\\" + name) || line.ends_with(" " + name)) << row << ": " << line;
        EXPECT_LE(line.size(), 68u) << row;
        if (letters) {
          EXPECT_EQ(CellText(row, 6, 4), kyp::LetterPrefix(static_cast<uint16_t>(row - 5)));
        }
        // Below the first, a tree line keeps its connector in front of the names.
        if (graphics && row > 6) {
          // The connectors start at columns 69, 121 and 186 of the unshortened lines, beyond the
          // 68 available, so they are seen only if the fitting drops columns in front of them.
          EXPECT_NE(line.find(kCorner + kDash), std::string::npos) << row;
        } else {
          EXPECT_NE(line.find("c:\\...\\"), std::string::npos) << row;
        }
      }
      // The highlighted name is the bar, whole.
      const std::string name = Db().NameAt(items[2]);
      std::string row8 = CellText(8, 6, 69);
      // This is a position within the text read from column 6, hence the 6 added for each
      // attribute. The cell before the name holds the separator and keeps the window colour.
      const size_t at = row8.find_last_not_of(' ') + 1 - name.size();
      for (size_t k = 0; k < name.size(); ++k) EXPECT_EQ(AttrAt(8, static_cast<int>(6 + at + k)), 0x70) << k;
      EXPECT_EQ(AttrAt(8, static_cast<int>(6 + at - 1)), 0x07);
      // Nothing reaches the frame's column, wraps or scrolls the list.
      for (int row = 6; row <= 9; ++row) EXPECT_EQ(CellText(row, 74, 1), " ") << row;
      EXPECT_EQ(CellText(11, 0, 80), below);
    }
  }
}

}  // namespace
