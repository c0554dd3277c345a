/*
 * Drives the selection window on a headless screen and compares the chosen entry, the run state
 * and the screen cells with values worked out by hand. The usual path is a fresh run, then the
 * record buffer and match list, then settings and query, and last the queued keys and the opening,
 * which reads them until one ends its loop. The run state, the query and the way the window was
 * last left are globals, so a second opening in one test goes on from the first. Key translation
 * is checked at the end without the window.
 */
#include "kyp/window/selection_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "kyp/base/run_state.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/render_entry.h"
#include "tests/support/keys.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

using namespace kyptest;
using kyp::run;

namespace {

// The query the window is opened with, and how it was last left.
kyp::SearchQuery query;
kyp::WindowOutcome previous = kyp::WindowOutcome::kContinue;

// What one opening gave. When the run ends instead of returning, outcome keeps kContinue, because
// the assignment from SelectionWindow is never reached.
struct Outcome {
  using enum kyp::WindowOutcome;
  int exit = -1;  // -1: the window returned
  // Goes in as the entry count and comes back as the chosen index, or 0 when the loop ended
  // without a choice. If the keys run dry the window never writes it, so it still holds the entry
  // count.
  uint16_t count = 0;
  kyp::WindowOutcome outcome = kContinue;
};

class SelectionWindowTest : public ::testing::Test {
 protected:
  // The expected rows and pages of most tests rest on 25 screen rows, which leave 20 list rows
  // once the window has taken off five.
  void SetUp() override { UseScreen(25); }

  // A fresh run on a screen of the given rows, its search just begun.
  void UseScreen(int rows) {
    screen = FreshScreen(rows);
    // The query and previous are globals and outlive the fixture object, so they are put back
    // here; otherwise a fragment or outcome from another test would steer the next opening.
    query = kyp::SearchQuery();
    previous = kyp::WindowOutcome::kContinue;
  }

  // c:\ with n directories below it; the list holds the directories.
  void Flat(int n) {
    RecordBytes t;
    const uint16_t c = t.Root('c');
    std::vector<uint16_t> dirs;
    for (int i = 1; i <= n; ++i) {
      char name[24];
      // The names depend on the count: 30 directories are d01 to d30, 345 are e001 to e345.
      // FlatEntry builds the two-digit form, so rows can be compared with it only up to 99
      // entries.
      std::snprintf(name, sizeof name, n > 99 ? "e%03d" : "d%02d", i);
      dirs.push_back(t.Dir(c, name));
    }
    LoadBuffer(t.bytes());
    SetMatchList(dirs);
    // The window keeps its old page only if the entry count equals this one. An opening has at
    // least one entry, so 0 forces a full drawing.
    run.settings.DrawnEntryCount = 0;
    run.DriveGroups = {{'c', 1}};
    query.SearchString = "d";
    // Rows then show whole paths, which is the form FlatEntry expects.
    run.settings.GraphicPaths = 0;
  }

  // Expected text of entry i, not of row i. It asks the window whether letters are shown, and that
  // is settled during opening, so call it after Open.
  std::string FlatEntry(int i) {
    char path[24];
    std::snprintf(path, sizeof path, "c:\\d%02d", i);
    return (kyp::LettersShown() ? kyp::LetterPrefix(static_cast<uint16_t>(i)) : "") + path;
  }

  // Queues the keys before the window starts, since the window reads until its loop ends. If no
  // key in the list ends the loop, the queue runs dry and the run ends as with Esc.
  Outcome Open(const std::vector<Key>& keys, int count) {
    Push(screen, keys);
    Outcome o;
    o.count = static_cast<uint16_t>(count);
    o.exit = kyptest::ExitCodeOf([&] { o.outcome = kyp::SelectionWindow(Db(), query, o.count, previous); });
    // Carried into the next opening, as the search loop would do. A test that wants another
    // starting point must set previous after this call, not before it.
    previous = o.outcome;
    return o;
  }

  // Row of the frame's top line, counted from 0 like the cells of the video memory, or 0 when no
  // window is on the screen. List row k is therefore Top() + k.
  int Top() const { return run.settings.PopupTop; }
  // Text of list row k, blanks at the end dropped.
  std::string ListRow(int k) {
    std::string s = CellText(Top() + k, 6, 68);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and the result is empty.
    return s.erase(s.find_last_not_of(' ') + 1);
  }

  video::HeadlessBackend* screen = nullptr;
};

// ------------------------------------------------------------- geometry --

struct FrameCase {
  const char* name;
  int entries;
  uint8_t placement;
  int rows;
  uint8_t maxSize;
  bool menu;
  int top;
  // List rows without the two frame lines; PopupHeight counts those too and is two more.
  int height;
};

class Frame : public SelectionWindowTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frame, DrawnCellByCellOverTheScreen) {
  const FrameCase& c = GetParam();
  UseScreen(c.rows);
  Flat(c.entries);
  run.settings.WindowPlacement = c.placement;
  run.settings.MaxWindowSize = c.maxSize;
  run.settings.MenuChoices = c.menu ? 1 : 0;
  // The pattern has to be on the screen before the snapshot and the opening, or a cell wrongly
  // overwritten with a blank could not be told from one left alone.
  FillPattern();
  const auto before = Snapshot();
  const Outcome o = Open({kEnter}, c.entries);
  ASSERT_EQ(o.exit, -1);
  ASSERT_EQ(o.count, 1);
  const int T = c.top, H = c.height;
  EXPECT_EQ(Top(), T);
  EXPECT_EQ(run.settings.PopupHeight, H + 2);
  EXPECT_EQ(kyp::ListHeight(), H);
  EXPECT_EQ(kyp::LettersShown(), c.menu);

  const std::string counter = "[1/" + std::to_string(c.entries) + "]";
  std::string top = "\xDA" + Dashes(31) + "[F1 help]" + Dashes(31) + "\xBF";
  std::string bottom = "\xC0" + Dashes(71) + "\xD9";
  if (c.menu) {
    // The text starts at column 4, so index 4 is column 8, where the line between letters and
    // paths meets the frame.
    top[4] = '\xD2';
    bottom[4] = '\xD0';
  }
  // Index 55 is column 59. The counter field is 11 cells wide, so "[1/30]" takes six and five
  // dashes fill the rest.
  top.replace(55, 11, counter + Dashes(11 - counter.size()));
  // The status field covers columns 59 to 75: four dashes for no drive and no "*", the bracket and
  // "d", two blanks for the subdirectory mark, seven of padding, the closing bracket and a dash,
  // 17 cells together.
  bottom.replace(55, 17, Dashes(4) + "[d" + std::string(9, ' ') + "]" + kDash);
  EXPECT_EQ(CellText(T, 4, 73), top);
  EXPECT_EQ(CellText(T + H + 1, 4, 73), bottom);
  for (int k = 1; k <= H; ++k) {
    EXPECT_EQ(CellText(T + k, 4, 2), "\xB3 ") << "row " << k;
    EXPECT_EQ(CellText(T + k, 75, 2), " \xB3") << "row " << k;
    EXPECT_EQ(ListRow(k), FlatEntry(k)) << "row " << k;
  }
  for (int row = 0; row < c.rows; ++row) {
    for (int col = 0; col < 80; ++col) {
      // The frame takes columns 4 to 76 and the list rows plus one line above and one below;
      // outside that rectangle the pattern must still stand.
      const bool frame = row >= T && row <= T + H + 1 && col >= 4 && col <= 76;
      if (frame) continue;
      EXPECT_EQ(video::VideoMemory()[row * 80 + col].ch, before[row * 80 + col].ch)
          << row << "," << col;
    }
  }
}

// The list height is the least of screen rows minus 5, the entries, the size limit and, with
// letters, 26, but at least 1. Thirty entries on 25 rows give 20 rows: centred the top is (25 -
// 20) / 2 = 2, at the bottom 25 - 20 - 2 = 3. Forty on 40 rows give 26 with letters, top (40 - 26)
// / 2 = 7, and 35 without, top 2. A limit of 0 still gives one row, at (25 - 1) / 2 = 12.
INSTANTIATE_TEST_SUITE_P(
    Placements, Frame,
    ::testing::Values(FrameCase{"thirtyCentre", 30, 'C', 25, 255, true, 2, 20},
                      FrameCase{"thirtyTop", 30, 'T', 25, 255, true, 2, 20},
                      FrameCase{"thirtyBottom", 30, 'B', 25, 255, true, 3, 20},
                      FrameCase{"threeCentre", 3, 'C', 25, 255, true, 11, 3},
                      FrameCase{"threeTop", 3, 'T', 25, 255, true, 2, 3},
                      FrameCase{"threeBottom", 3, 'B', 25, 255, true, 20, 3},
                      FrameCase{"thirtyOnThirtyRows", 30, 'C', 30, 255, false, 2, 25},
                      // A tall terminal keeps the letters: 26 lines at most.
                      FrameCase{"fortyOnFortyRowsWithLetters", 40, 'C', 40, 255, true, 7, 26},
                      FrameCase{"fortyOnFortyRowsWithoutLetters", 40, 'C', 40, 255, false, 2, 35},
                      FrameCase{"ninetyOnSixtyRowsAtTheBottom", 90, 'B', 60, 255, true, 32, 26},
                      FrameCase{"maxWindowSize", 30, 'C', 25, 5, true, 10, 5},
                      FrameCase{"maxWindowSizeZero", 3, 'C', 25, 0, false, 12, 1},
                      // A short terminal: the list as tall as it allows.
                      FrameCase{"thirtyOnTwelveRows", 30, 'C', 12, 255, true, 2, 7},
                      FrameCase{"thirtyOnSixRowsAtTheBottom", 30, 'B', 6, 255, true, 3, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SelectionWindowTest, LettersAToTOnTheFirstPageOfThirty) {
  Flat(30);
  ASSERT_EQ(Open({kEnter}, 30).count, 1);
  for (int k = 1; k <= 20; ++k) {
    // Four cells from column 6 hold the letter, a blank, the double bar and a blank, so the paths
    // begin at column 10. Row 20 carries 'A' + 19, which is T.
    EXPECT_EQ(CellText(Top() + k, 6, 4), (std::string{static_cast<char>('A' + k - 1), ' '} + kDoubleBar + " "));
  }
}

// --------------------------------------------------------------- fields --

TEST_F(SelectionWindowTest, CounterShowsIndexAndCount) {
  Flat(345);
  // The window starts on the reference directory, here entry 100, and Up then makes it 99. That
  // gives a counter of eight characters, padded with three dashes.
  query.ReferenceDir = "c:\\e100";
  ASSERT_EQ(Open({kUp, kEnter}, 345).count, 99);
  EXPECT_EQ(CellText(Top(), 59, 11), "[99/345]" + Dashes(3));
}

TEST_F(SelectionWindowTest, CounterInHistoryModeUsesTheEqualsSign) {
  RecordBytes t;
  const uint16_t c = t.Root('c');
  std::vector<uint16_t> dirs, history;
  for (int i = 0; i < 20; ++i) dirs.push_back(t.Dir(c, "h" + std::to_string(10 + i)));
  // In history mode the list holds history records that point to the directories, not the
  // directories themselves, so this test builds its own buffer instead of calling Flat.
  for (uint16_t d : dirs) history.push_back(t.History(d, 'c'));
  LoadBuffer(t.bytes());
  SetMatchList(history);
  run.settings.DrawnEntryCount = 0;
  run.settings.HistoryMode = 1;
  ASSERT_EQ(Open({kDown, kDown, kEnter}, 20).count, 3);
  EXPECT_EQ(CellText(Top(), 59, 11), "[3=20]" + Dashes(5));
}

struct StatusCase {
  const char* name;
  uint8_t drive;
  bool anywhere;
  const char* search;
  bool subdirs;
  std::string shown;  // columns 59 to 75
};

class StatusField : public SelectionWindowTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusField, ShowsTheSearchState) {
  const StatusCase& c = GetParam();
  Flat(3);
  query.SearchDrive = c.drive;
  query.MatchAnywhere = c.anywhere;
  query.SearchString = c.search;
  run.settings.SubdirMode = c.subdirs ? 1 : 0;
  ASSERT_EQ(Open({kEnter}, 3).count, 1);
  // Three entries make three list rows, so the lower frame line is one row further down, at Top()
  // + 4.
  const int bottom = Top() + 4;
  EXPECT_EQ(CellText(bottom, 59, 17), c.shown);
  EXPECT_EQ(CellText(bottom, 76, 1), "\xD9");  // the corner is never overwritten
}

// The first four cells are for the drive and the "*", the other 13 for the bracketed fragment and
// a dash. Eight characters fit whole. With nine, "abcdefghi" becomes the mark and its last seven,
// "cdefghi"; with twelve the last seven are "fghijkl". The two cells after the fragment hold "*\"
// when subdirectories are on and blanks when not, so the closing bracket stays in one place.
INSTANTIATE_TEST_SUITE_P(
    States, StatusField,
    ::testing::Values(
        StatusCase{"driveAndSubdirs", 'c', false, "dos", true, " c: [dos*\\     ]" + kDash},
        StatusCase{"allDrives", '*', false, "dos", false, Dashes(4) + "[dos       ]" + kDash},
        StatusCase{"anywhereOnAllDrives", '*', true, "", false, Dashes(2) + " *[          ]" + kDash},
        StatusCase{"anywhereOnOneDrive", 'd', true, "abcdefgh", false, " d:*[abcdefgh  ]" + kDash},
        // Longer fragments show their end behind a "\xAE" mark; the field
        // keeps its brackets.
        StatusCase{"nineCharactersShowTheirEnd", '*', false, "abcdefghi", true,
                   Dashes(4) + "[\xAE" "cdefghi*\\]" + kDash},
        StatusCase{"twelveCharactersShowTheirEnd", '*', false, "abcdefghijkl", false,
                   Dashes(4) + "[\xAE" "fghijkl  ]" + kDash}),
    [](const auto& p) { return std::string(p.param.name); });

// ------------------------------------------------------------- movement --

struct MoveCase {
  const char* name;
  std::vector<Key> keys;
  int index;
  int line;
  // The three numbers hang together: index is firstOnPage + line - 1, so entry 30 on row 20 means
  // a page that starts at 11. Keep this true when adding a case.
  int firstOnPage;
};

class Movement : public SelectionWindowTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Movement, HighlightAndPage) {
  const MoveCase& c = GetParam();
  Flat(30);
  // Enter is added to end the loop, and the count it returns is the entry the keys before it had
  // reached.
  const Outcome o = Open(c.keys + Keys{kEnter}, 30);
  ASSERT_EQ(o.exit, -1);
  EXPECT_EQ(o.outcome, Outcome::kChosen);
  EXPECT_EQ(o.count, c.index);
  EXPECT_EQ(run.CurLine, c.line);
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(ListRow(k), FlatEntry(c.firstOnPage + k - 1)) << "row " << k;
  // The highlight sits on the chosen row, in bar colours, and nowhere else.
  for (int k = 1; k <= 20; ++k) {
    // Column 13 is the first letter of the name: the letter prefix takes columns 6 to 9 and "c:\"
    // takes 10 to 12. Enter leaves the bar drawn, so it can still be read after the window has
    // returned.
    EXPECT_EQ(AttrAt(Top() + k, 13), k == c.line ? 0x70 : 0x07) << "row " << k;
  }
}

// The page holds 20 of 30 entries, so its last start is 11. Nineteen Downs reach row 20 and the
// twentieth scrolls. For "centre", End and 15 Ups stand on entry 15; nine entries go above it, so
// the page starts at 6 and the bar is on row 10. For "sameParentBelowThePage", Tab goes from 20 to
// 21, which is off the page; centring asks for a start at 12, the end of the list pulls it back to
// 11, and the bar lands on row 11. Two Alt-G presses restore plain paths, so the rows can still be
// compared.
INSTANTIATE_TEST_SUITE_P(
    Keys, Movement,
    ::testing::Values(
        MoveCase{"down", {kDown}, 2, 2, 1},
        MoveCase{"downScrollsAtTheBottom", Times(kDown, 20), 21, 20, 2},
        MoveCase{"upScrollsAtTheTop", Times(kDown, 20) + Times(kUp, 20), 1, 1, 1},
        MoveCase{"upOnFirst", {kUp}, 1, 1, 1},
        MoveCase{"downOnLast", {kEnd, kDown}, 30, 20, 11},
        MoveCase{"controlKeys", {kDown, kDown, Key{0x05}, Key{0x18}, Key{0x18}, Key{0x19}}, 5, 5, 1},
        MoveCase{"right", {kRight}, 2, 2, 1},
        MoveCase{"end", {kEnd}, 30, 20, 11},
        MoveCase{"homeFromLaterPage", {kEnd, kHome}, 1, 1, 1},
        MoveCase{"homeOnPage", {kDown, kDown, kDown, kHome}, 1, 1, 1},
        MoveCase{"pageDownToBottom", {kPgDn}, 20, 20, 1},
        MoveCase{"pageDownNextPage", {kPgDn, kPgDn}, 30, 20, 11},
        MoveCase{"pageUpToTop", {kEnd, kPgUp}, 11, 1, 11},
        MoveCase{"pageUpPreviousPage", {kEnd, kPgUp, kPgUp}, 1, 1, 1},
        MoveCase{"centre", Keys{kEnd} + Times(kUp, 15) + Keys{kAltC}, 15, 10, 6},
        MoveCase{"centreWhenCentred", Keys{kEnd} + Times(kUp, 10) + Keys{kAltC}, 20, 10, 11},
        MoveCase{"toTop", {kDown, kDown, kDown, kDown, kDown, kAltT}, 6, 1, 6},
        MoveCase{"sameParentBelowThePage", Times(kDown, 19) + Keys{kTab}, 21, 11, 11},
        MoveCase{"graphicsToggleKeepsThePage", {kEnd, kUp, kAltG, kAltG}, 29, 19, 11}),
    [](const auto& p) { return std::string(p.param.name); });

struct TreeMoveCase {
  const char* name;
  std::vector<int> list;  // indexes into the Deep records below
  // Where the highlight starts: the window looks for this path in the list before it reads the
  // first key.
  std::string reference;
  std::vector<Key> keys;
  // Counted from 1, while the record indexes count from 0; with the whole tree listed, record 3 is
  // entry 4.
  int index;
};

class TreeMovement : public SelectionWindowTest, public ::testing::WithParamInterface<TreeMoveCase> {};

TEST_P(TreeMovement, FollowsParents) {
  const TreeMoveCase& c = GetParam();
  // 0 c:\  1 dos  2 dos\temp  3 util  4 util\bin  5 util\bin\x  6 util\doc
  RecordBytes t;
  std::vector<uint16_t> r;
  r.push_back(t.Root('c'));
  r.push_back(t.Dir(r[0], "dos"));
  r.push_back(t.Dir(r[1], "temp"));
  r.push_back(t.Dir(r[0], "util"));
  r.push_back(t.Dir(r[3], "bin"));
  r.push_back(t.Dir(r[4], "x"));
  r.push_back(t.Dir(r[3], "doc"));
  LoadBuffer(t.bytes());
  std::vector<uint16_t> list;
  // The match list holds the record positions that RecordBytes handed out, so the small indexes of
  // the case are translated here.
  for (int i : c.list) list.push_back(r[static_cast<size_t>(i)]);
  SetMatchList(list);
  run.settings.DrawnEntryCount = 0;
  query.ReferenceDir = c.reference;
  const Outcome o = Open(c.keys + Keys{kEnter}, static_cast<int>(list.size()));
  EXPECT_EQ(o.count, c.index);
  EXPECT_EQ(run.CurLine, c.index);  // the whole list is on the page
}

const std::vector<int> kAll = {0, 1, 2, 3, 4, 5, 6};

// Tab from dos (entry 2) passes dos\temp, whose parent is dos, and stops at util (entry 4), the
// next child of the root. Shift-Down from util\bin likewise passes util\bin\x. With only the root
// and dos\temp listed, Left finds no dos in the list, climbs one more level and lands on the root.
// With dos, util\bin and util\bin\x listed, neither util nor the root is there, so the highlight
// stays.
INSTANTIATE_TEST_SUITE_P(
    Keys, TreeMovement,
    ::testing::Values(TreeMoveCase{"tabToSibling", kAll, "c:\\dos", {kTab}, 4},
                      TreeMoveCase{"tabWithoutFurtherSibling", kAll, "c:\\dos", {kTab, kTab}, 4},
                      TreeMoveCase{"shiftDown", kAll, "c:\\util\\bin", {kShiftDown}, 7},
                      TreeMoveCase{"shiftUp", kAll, "c:\\util", {kShiftUp}, 2},
                      TreeMoveCase{"shiftTab", kAll, "c:\\util\\doc", {kShiftTab}, 5},
                      TreeMoveCase{"shiftUpWithoutEarlierSibling", kAll, "c:\\dos", {kShiftUp}, 2},
                      TreeMoveCase{"leftToParent", kAll, "c:\\util\\bin\\x", {kLeft}, 5},
                      TreeMoveCase{"leftToListedGrandparent", {0, 2}, "c:\\dos\\temp", {kLeft}, 1},
                      TreeMoveCase{"leftTwice", kAll, "c:\\util\\bin\\x", {kLeft, kLeft}, 4},
                      TreeMoveCase{"leftOnRoot", kAll, "c:\\", {kLeft}, 1},
                      TreeMoveCase{"leftWithoutListedAncestor", {1, 4, 5}, "c:\\util\\bin", {kLeft}, 2}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SelectionWindowTest, GraphicsToggleRedrawsThePageInTheOtherStyle) {
  LoadBuffer(kSmallDatabase);
  SetMatchList({0, 6, 13, 21});
  run.settings.DrawnEntryCount = 0;
  run.settings.GraphicPaths = 1;
  query.ReferenceDir = "c:\\dos\\temp";
  ASSERT_EQ(Open({kEnter}, 4).count, 3);
  EXPECT_EQ(ListRow(3), "C " + kDoubleBar + " " + kBar + "  " + kCorner + kDash + kDash + " temp");
  for (int col = 6; col <= 74; ++col) {
    // With the highlight limited to the name, the bar covers just "temp": the prefix ends at
    // column 9 and the branch drawing with its blank takes 10 to 16, which puts the four letters
    // at 17 to 20.
    EXPECT_EQ(AttrAt(Top() + 3, col), col >= 17 && col <= 20 ? 0x70 : 0x07) << col;
  }
  previous = kyp::WindowOutcome::kContinue;
  // The count and the list are those of the page on the screen, so the window keeps the drawn
  // branches and the highlight on entry 3. The plain paths checked below can therefore come only
  // from the redraw that Alt-G makes.
  ASSERT_EQ(Open({kAltG, kAltL, kEnter}, 4).count, 3);
  EXPECT_EQ(run.settings.GraphicPaths, 0);
  EXPECT_EQ(run.settings.HighlightLine, 1);
  EXPECT_EQ(ListRow(2), "B " + kDoubleBar + " c:\\dos");
  EXPECT_EQ(ListRow(3), "C " + kDoubleBar + " c:\\dos\\temp");
  EXPECT_EQ(ListRow(4), "D " + kDoubleBar + " c:\\util");
  // Alt-L switches the bar to the full line, from the first path column to the end of the list
  // window; the letter prefix keeps its normal colour.
  for (int col = 6; col <= 74; ++col) EXPECT_EQ(AttrAt(Top() + 3, col), col >= 10 ? 0x70 : 0x07) << col;
}

// -------------------------------------------------------------- letters --

struct LetterCase {
  const char* name;
  int entries;
  std::vector<Key> keys;
  int count;     // chosen entry, 0 when nothing was chosen by the letter
};

class MenuLetters : public SelectionWindowTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(MenuLetters, ChooseOnlyWhatIsOnThePage) {
  const LetterCase& c = GetParam();
  Flat(c.entries);
  // Esc stands behind the letter as a catch: if the letter chooses nothing, the loop goes on,
  // reads Esc and ends the run with 7. If it does choose, the window returns and Esc is not read
  // by it.
  const Outcome o = Open(c.keys + Keys{kEsc}, c.entries);
  if (c.count == 0) {
    EXPECT_EQ(o.exit, 7);
    // A letter that points off the page is dropped. It must not fall through to speed search and
    // lengthen the fragment.
    EXPECT_EQ(query.SearchString, "d");
  } else {
    EXPECT_EQ(o.exit, -1);
    EXPECT_EQ(o.outcome, Outcome::kChosen);
    EXPECT_EQ(o.count, c.count);
  }
}

// A letter is counted from the highlighted entry's own letter, modulo 26. Entry 27 is A again, so
// C there means 29. From entry 30, a D, K is seven further on, 37; that lies past the page, so 26
// is taken off and 11 is chosen, the first row. From entry 1, U gives 21, below the page of 20,
// and 21 - 26 is above it, so nothing is chosen. In a list of three, E fails the same way.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuLetters,
    ::testing::Values(LetterCase{"onFirstPage", 30, {Key{'C'}}, 3},
                      LetterCase{"lastOnFirstPage", 30, {Key{'T'}}, 20},
                      LetterCase{"belowThePage", 30, {Key{'U'}}, 0},
                      LetterCase{"entry27PlusC", 30, Keys{kEnd} + Times(kUp, 3) + Typed("C"), 29},
                      LetterCase{"wrapsBackOnThePage", 30, {kEnd, Key{'K'}}, 11},
                      LetterCase{"shortList", 3, {Key{'E'}}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SelectionWindowTest, WithoutLettersCapitalsAreSpeedSearch) {
  Flat(30);
  run.settings.MenuChoices = 0;
  const Outcome o = Open({Key{'C'}}, 30);
  EXPECT_EQ(o.outcome, Outcome::kNewPass);
  EXPECT_EQ(o.count, 0);
  // The capital is lowered before it joins the fragment, so "d" and C make "dc".
  EXPECT_EQ(query.SearchString, "dc");
}

// Typed é narrows the list as é: the letters of the upper half of code
// page 437 are speed-search characters; box drawing is not.
TEST_F(SelectionWindowTest, UpperHalfLettersAreSpeedSearch) {
  for (const uint8_t c : std::initializer_list<uint8_t>{0x82, 0xA2, 0xA4, 0x81, 0x90, 0xE1}) {
    // Flat also sets the fragment back to "d"; without it the characters of earlier rounds would
    // pile up in the query.
    Flat(30);
    const Outcome o = Open({Key{c}}, 30);
    EXPECT_EQ(o.outcome, Outcome::kNewPass) << int(c);
    EXPECT_EQ(query.SearchString, std::string("d") + static_cast<char>(c)) << int(c);
  }
  Flat(30);
  // The box-drawing character neither joins the fragment nor ends the loop, so Esc is needed to
  // get out.
  Open({Key{0xC4}, kEsc}, 30);
  EXPECT_EQ(query.SearchString, "d");
}

// ---------------------------------------------------------------- drives --

TEST_F(SelectionWindowTest, PlusGoesToTheNextDriveAndWraps) {
  struct Case {
    std::vector<kyp::DriveGroupNode> groups;
    std::vector<Key> keys;
    int index;
  };
  // Entries 1 to 3 lie on c and 4 and 5 on d. With groups at 1 and 4, "+" goes from 1 or 2 to 4,
  // and from 4 past the last group back to 1. A group at 6 points behind the five entries and is
  // skipped, so "+" from 4 wraps to 1 as well. With a single group the key does nothing, and only
  // Down has moved the highlight.
  const std::vector<Case> cases = {
      {{{'c', 1}, {'d', 4}}, {Key{'+'}}, 4},
      {{{'c', 1}, {'d', 4}}, {Key{'+'}, Key{'+'}}, 1},
      {{{'c', 1}, {'d', 4}}, {kDown, Key{'+'}}, 4},
      {{{'c', 1}, {'d', 4}, {'e', 6}}, {Key{'+'}, Key{'+'}}, 1},  // last node one past the end
      {{{'c', 1}, {'d', 3}, {'e', 4}}, {Key{'+'}, Key{'+'}}, 4},
      {{{'c', 1}}, {kDown, Key{'+'}}, 2},
  };
  for (const Case& c : cases) {
    UseScreen(25);
    RecordBytes t;
    const uint16_t cr = t.Root('c');
    std::vector<uint16_t> list = {t.Dir(cr, "a"), t.Dir(cr, "b"), t.Dir(cr, "e")};
    const uint16_t dr = t.Root('d');
    list.push_back(t.Dir(dr, "f"));
    list.push_back(t.Dir(dr, "g"));
    LoadBuffer(t.bytes());
    SetMatchList(list);
    run.settings.DrawnEntryCount = 0;
    // The group positions are set by hand and need not match the drives of the records; NextDrive
    // reads only these nodes and the entry count.
    run.DriveGroups = c.groups;
    EXPECT_EQ(Open(c.keys + Keys{kEnter}, 5).count, c.index) << c.groups.size() << " groups";
  }
}

// --------------------------------------------------- leaving with a code --

struct ExitCase {
  const char* name;
  std::function<void()> setup;
  std::vector<Key> keys;
  kyp::WindowOutcome outcome;
  uint16_t count;
  std::function<void()> check;
};

class ExitCodes : public SelectionWindowTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, SearchStateAndCode) {
  const ExitCase& c = GetParam();
  Flat(3);
  // Runs after Flat, which sets the fragment to "d", and before the opening, so a case can replace
  // the fragment or any setting.
  c.setup();
  const Outcome o = Open(c.keys, 3);
  ASSERT_EQ(o.exit, -1);
  EXPECT_EQ(o.outcome, c.outcome);
  EXPECT_EQ(o.count, c.count);
  c.check();
  EXPECT_NE(run.settings.PopupTop, 0);  // the frame stays for the next opening
}

const auto kNothing = [] {};

// Keys that change the query end the loop with count 0, so that the caller searches again. A full
// fragment of 12 characters drops the typed "z" but still asks for a new pass. Backspace on an
// empty fragment leaves kContinue instead, so the loop goes on to Down and Enter. ":" takes its
// drive from the first character of the highlighted path and lowers it, hence 'c' even with
// upper-case display, and it asks for kRedraw when it leaves subtree mode.
INSTANTIATE_TEST_SUITE_P(
    Keys, ExitCodes,
    ::testing::Values(
        ExitCase{"speedSearch", kNothing, {Key{'o'}}, Outcome::kNewPass, 0, [] { EXPECT_EQ(query.SearchString, "do"); }},
        ExitCase{"speedSearchFull", [] { query.SearchString = "abcdefghijkl"; }, {Key{'z'}}, Outcome::kNewPass, 0,
                 [] { EXPECT_EQ(query.SearchString, "abcdefghijkl"); }},
        ExitCase{"backspace", [] { query.SearchString = "do"; }, {kBackspace}, Outcome::kNewPass, 0,
                 [] { EXPECT_EQ(query.SearchString, "d"); }},
        ExitCase{"del", [] { query.SearchString = "do"; }, {Key{0, 0x53}}, Outcome::kNewPass, 0,
                 [] { EXPECT_EQ(query.SearchString, "d"); }},
        ExitCase{"backspaceOnEmpty", [] { query.SearchString = ""; }, {kBackspace, kDown, kEnter}, Outcome::kChosen, 2,
                 [] { EXPECT_EQ(query.SearchString, ""); }},
        ExitCase{"star", kNothing, {Key{'*'}}, Outcome::kNewPass, 0, [] { EXPECT_TRUE(query.MatchAnywhere); }},
        ExitCase{"colonSelectsTheHighlightedDrive", [] { run.settings.UpperCaseDisplay = 1; }, {Key{':'}}, Outcome::kNewPass,
                 0, [] { EXPECT_EQ(query.SearchDrive, 'c'); }},
        ExitCase{"colonBackToAllDrives", [] { query.SearchDrive = 'c'; }, {Key{':'}}, Outcome::kNewPass, 0,
                 [] { EXPECT_EQ(query.SearchDrive, '*'); }},
        ExitCase{"colonInSubtreeMode",
                 [] {
                   query.SubtreeMode = true;
                   query.SubtreeRoot = "c:\\";
                 },
                 {Key{':'}}, Outcome::kRedraw, 0,
                 [] {
                   EXPECT_FALSE(query.SubtreeMode);
                   EXPECT_EQ(query.SubtreeRoot, "  ");
                 }},
        ExitCase{"backslash", kNothing, {Key{'\\'}}, Outcome::kNewPass, 0, [] { EXPECT_EQ(run.settings.SubdirMode, 1); }},
        ExitCase{"slash", [] { run.settings.SubdirMode = 1; }, {Key{'/'}}, Outcome::kNewPass, 0,
                 [] { EXPECT_EQ(run.settings.SubdirMode, 0); }},
        ExitCase{"historyChar",
                 [] {
                   query.SubtreeMode = true;
                   query.SubtreeRoot = "c:\\";
                 },
                 {Key{'='}}, Outcome::kNewPass, 0,
                 [] {
                   EXPECT_EQ(run.settings.HistoryMode, 1);
                   EXPECT_FALSE(query.SubtreeMode);
                   EXPECT_EQ(query.SubtreeRoot, "  ");
                 }},
        ExitCase{"historyCharOfItsOwn", [] { run.settings.HistoryChar = '!'; }, {Key{'!'}}, Outcome::kNewPass, 0,
                 [] {
                   EXPECT_EQ(run.settings.HistoryMode, 1);
                   // "!" is also a speed-search character. The unchanged fragment shows that the
                   // history key is looked at first.
                   EXPECT_EQ(query.SearchString, "d");
                 }},
        ExitCase{"historyCharWithoutHistory", [] { run.settings.HistorySize = 0; }, {Key{'='}, kEnter}, Outcome::kChosen,
                 1,
                 [] {
                   EXPECT_EQ(run.settings.HistoryMode, 0);
                   // Without a history "=" is handled as a typed character. It is not one for
                   // speed search, so nothing changes and Enter is read next.
                   EXPECT_EQ(query.SearchString, "d");
                 }},
        ExitCase{"otherFunctionKeysDoNothing", kNothing, {Key{0, 0x3C}, Key{0, 0x44}, kDown, kEnter}, Outcome::kChosen, 2,
                 [] { EXPECT_EQ(query.SearchString, "d"); }}),
    [](const auto& p) { return std::string(p.param.name); });

// -------------------------------------------------------------- reopening --

TEST_F(SelectionWindowTest, ReopeningWithTheSameCountKeepsThePage) {
  Flat(30);
  Outcome o = Open({kDown, kDown, kDown, Key{'x'}}, 30);
  ASSERT_EQ(o.outcome, Outcome::kNewPass);
  ASSERT_EQ(o.count, 0);
  // A mark on a row that is not highlighted: a redraw would wipe it.
  kyp::WriteCells("#", 40, Top() + 10, 0x4F);
  o = Open({kEnter}, 30);
  // The opening returned before it set a starting entry, so the index and row left by three Downs
  // are still in force.
  EXPECT_EQ(o.count, 4);
  EXPECT_EQ(run.CurLine, 4);
  EXPECT_EQ(CellText(Top() + 10, 40, 1), "#");
  // The status line is written on every opening, even when the page is kept, so the new fragment
  // shows at once.
  EXPECT_EQ(CellText(Top() + 21, 59, 17), Dashes(4) + "[dx        ]" + kDash);

  // "n" asks for a full drawing, at the same entry.
  previous = kyp::WindowOutcome::kRedraw;
  o = Open({kEnter}, 30);
  EXPECT_EQ(o.count, 4);
  // ListRow would still contain the "#" if the page had not been drawn again.
  EXPECT_EQ(ListRow(10), FlatEntry(10));
}

// The history toggled, or "*": a new list of the same length is drawn as
// it is, not left under the old rows.
TEST_F(SelectionWindowTest, ReopeningWithAnotherListOfTheSameCountDrawsIt) {
  Flat(6);
  ASSERT_EQ(Open({kDown, Key{'*'}}, 6).outcome, kyp::WindowOutcome::kNewPass);
  // The entries of the match list begin at 1, so slot 0 is left out of the copy.
  const std::vector<uint16_t> shown(run.MatchList.begin() + 1, run.MatchList.end());
  // DrawnEntryCount is left at 6 on purpose: with equal counts, only the comparison of the entries
  // themselves can tell that the page is out of date.
  SetMatchList({shown[5], shown[3], shown[4], shown[0], shown[1], shown[2]});
  // Down had moved to entry 2. Getting 1 shows that the start was worked out anew together with
  // the rows.
  EXPECT_EQ(Open({kEnter}, 6).count, 1);
  for (int k = 1; k <= 6; ++k) {
    const int entry = std::vector<int>{6, 4, 5, 1, 2, 3}[static_cast<size_t>(k - 1)];
    EXPECT_EQ(ListRow(k), kyp::LetterPrefix(static_cast<uint16_t>(k)) + "c:\\d0" + std::to_string(entry))
        << "row " << k;
  }
}

TEST_F(SelectionWindowTest, ReopeningAfterRemovalStartsOneEntryHigher) {
  Flat(30);
  ASSERT_EQ(Open({kDown, kDown, Key{'x'}}, 30).outcome, Outcome::kNewPass);
  previous = kyp::WindowOutcome::kRemoved;
  // The removed entry was 3, so the highlight goes to 2. The count passed in is 29 although the
  // match list still has 30; the window takes the smaller.
  EXPECT_EQ(Open({kEnter}, 29).count, 2);
  previous = kyp::WindowOutcome::kRemoved;
  run.CurIndex = 1;
  // At entry 1 there is nothing above, so the index must not be lowered to 0.
  EXPECT_EQ(Open({kEnter}, 28).count, 1);
}

TEST_F(SelectionWindowTest, ChangedCountMovesTheFrameAndRestoresWhatItLeaves) {
  Flat(30);
  FillPattern();
  const auto before = Snapshot();
  ASSERT_EQ(Open({Key{'x'}}, 30).outcome, Outcome::kNewPass);
  query.SearchString = "d";
  // The three records are read from the old list before the call replaces it.
  SetMatchList({run.MatchList[5], run.MatchList[6], run.MatchList[7]});
  run.settings.DrawnEntryCount = 30;
  ASSERT_EQ(Open({kEnter}, 3).count, 1);
  // The frame of 30 entries took rows 2 to 23. Three entries need rows 11 to 15, as (25 - 3) / 2
  // is 11, so rows 2 to 10 and 16 to 23 have to get the pattern back.
  EXPECT_EQ(Top(), 11);
  for (int row = 2; row < 25; ++row) {
    if (row >= 11 && row <= 15) continue;
    for (int col = 4; col <= 78; ++col) {
      EXPECT_EQ(video::VideoMemory()[row * 80 + col].ch, before[row * 80 + col].ch) << row << "," << col;
    }
  }
  EXPECT_EQ(ListRow(1), "A " + kDoubleBar + " c:\\d05");
}

TEST_F(SelectionWindowTest, ReferenceDirectoryIsHighlightedFirst) {
  Flat(30);
  query.ReferenceDir = "c:\\d25";
  EXPECT_EQ(Open({kEnter}, 30).count, 25);
  EXPECT_EQ(run.CurLine, 15);  // centred: the page starts 9 entries above
  // Nine entries above 25 would be a start at 16, but a page of 20 may not run past entry 30, so
  // it starts at 11 and entry 25 stands on row 15.
  EXPECT_EQ(ListRow(1), FlatEntry(11));

  UseScreen(25);
  Flat(30);
  query.ReferenceDir = "c:\\nowhere";
  EXPECT_EQ(Open({kEnter}, 30).count, 1);
}

// ------------------------------------------------------------ Esc and end --

TEST_F(SelectionWindowTest, EscapeRestoresTheScreenAndEndsWithSeven) {
  for (const bool keys : {true, false}) {
    UseScreen(25);
    Flat(30);
    FillPattern();
    const auto before = Snapshot();
    // Taken before the opening, because the window hides the cursor and has to put this shape back
    // when it ends.
    const uint16_t shape = video::GetCursorShape();
    // Esc, or a key queue that runs dry.
    const Outcome o = Open(keys ? std::vector<Key>{kDown, kPgDn, kEsc} : std::vector<Key>{kDown}, 30);
    EXPECT_EQ(o.exit, 7);
    EXPECT_TRUE(SameCells(before, Snapshot()));
    EXPECT_EQ(run.settings.PopupTop, 0);
    EXPECT_EQ(video::GetCursorShape(), shape);
    EXPECT_FALSE(video::InPopup());
  }
}

// The terminal's size changes while the window waits: it is drawn afresh to
// fit, on the same entry, or the run ends as a window that cannot be shown.
TEST_F(SelectionWindowTest, ResizeRedrawsToFitOrEnds) {
  Flat(30);
  FillPattern();
  const auto before = Snapshot();
  // Keys and size changes share one queue and are met in this order; the Enter that Open adds
  // comes last.
  screen->PushKey(0, 0x50);  // Down: entry 2
  screen->PushResize(12, 80);
  screen->PushKey(0, 0x50);  // entry 3, on the shorter list
  screen->PushResize(30, 100);
  const Outcome o = Open({kEnter}, 30);
  ASSERT_EQ(o.exit, -1);
  EXPECT_EQ(o.count, 3);
  EXPECT_EQ(Top(), 2);
  // On 30 rows the list has 30 - 5 = 25 rows and starts at (30 - 25) / 2 = 2. On 12 rows in
  // between it had seven.
  EXPECT_EQ(kyp::ListHeight(), 25);
  EXPECT_EQ(CellText(Top(), 4, 1), "\xDA");
  EXPECT_EQ(CellText(Top() + 26, 4, 1), "\xC0");
  EXPECT_EQ(CellText(Top(), 59, 6), "[3/30]");
  EXPECT_EQ(ListRow(1), FlatEntry(1));
  // Outside the frame the screen is what the window opened over.
  const int rows = video::RowsMinusOne() + 1;
  ASSERT_EQ(rows, 30);
  // The snapshot was taken on 25 rows, so the comparison stops there although the screen now has
  // 30.
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (row >= Top() && row <= Top() + 26 && col >= 4 && col <= 76) continue;
      EXPECT_EQ(video::VideoMemory()[row * 80 + col].ch, before[row * 80 + col].ch) << row << "," << col;
    }
  }

  // One below each limit: the window needs six rows and 77 columns. The size change is queued
  // ahead of Enter, so the run ends before a choice can be made.
  for (const auto& [rows2, columns] : {std::pair{5, 80}, std::pair{25, 76}}) {
    UseScreen(25);
    Flat(30);
    screen->PushResize(rows2, columns);
    std::string out;
    dos::CaptureStdout(&out);
    const Outcome small = Open({kEnter}, 30);
    dos::CaptureStdout(nullptr);
    EXPECT_EQ(small.exit, 7) << rows2 << "x" << columns;
    EXPECT_NE(out.find("terminal too small for the selection window"), std::string::npos) << out;
    EXPECT_FALSE(video::InPopup());
  }
}

TEST_F(SelectionWindowTest, TooSmallATerminalGetsNoWindow) {
  for (const auto& [rows, columns] : {std::pair{5, 80}, std::pair{12, 40}, std::pair{25, 76}}) {
    kyptest::FreshRun();
    // Built by hand because UseScreen takes only a number of rows and these cases also vary the
    // columns. The plain pointer is taken before the backend is handed over, as the unique_ptr is
    // empty afterwards.
    auto backend = std::make_unique<video::HeadlessBackend>(rows, columns);
    screen = backend.get();
    video::SetBackend(std::move(backend));
    kyp::InitScreen();
    Flat(3);
    std::string out;
    dos::CaptureStdout(&out);
    const Outcome o = Open({kEnter}, 3);
    dos::CaptureStdout(nullptr);
    EXPECT_EQ(o.exit, 7) << rows << "x" << columns;
    EXPECT_EQ(out, "KYP: terminal too small for the selection window\n");
    // The size is checked before the pop-up is entered, so the message is the sole output and the
    // screen stays untouched.
    EXPECT_EQ(screen->presents, 0) << "nothing drawn";
    EXPECT_EQ(screen->popupDepth, 0);
  }
}

// A headless backend that reports no terminal, which makes the window end before it installs
// handlers or draws.
class NoTerminal : public video::HeadlessBackend {
 public:
  bool HasTerminal() override { return false; }
};

// Runs without the fixture, so the query and previous may hold what another test left. That does
// not matter, since the window ends before it reads either.
TEST(SelectionWindowWithoutTerminal, EndsAtOnceWithSeven) {
  kyptest::FreshRun();
  video::SetBackend(std::make_unique<NoTerminal>());
  LoadBuffer(kSmallDatabase);
  SetMatchList({0, 6});
  std::string out;
  dos::CaptureStdout(&out);
  uint16_t count = 2;
  const int code = kyptest::ExitCodeOf([&] { kyp::SelectionWindow(Db(), query, count, previous); });
  dos::CaptureStdout(nullptr);
  EXPECT_EQ(code, kyp::ExitCode::kEscape);
  EXPECT_NE(out.find("no terminal"), std::string::npos) << out;
  EXPECT_EQ(run.settings.PopupTop, 0);
}

// ------------------------------------------------------------------ keys --

TEST(ReadCommandKey, TranslatesKeysToCommandCodes) {
  struct Case {
    Key key;
    uint8_t code;
    bool function;
  };
  // Several keys share a code: character 0x05 and scan code 0x48 both give 0x1E. With 0x01 as its
  // third value, 0x48 gives 0x1D instead, the same as scan code 0x0F. Scan codes 0x3B to 0x44
  // count up from '1', so the last one gives ':'. The function flag is what keeps that apart from
  // a typed colon, which would change the drive.
  const Case cases[] = {
      {Key{'a'}, 'a', false},         {Key{0x05}, 0x1E, false},       {Key{0x18}, 0x1F, false},
      {Key{0x0D}, 0x0D, false},       {Key{0, 0x3B}, '1', true},      {Key{0, 0x44}, ':', true},
      {Key{0, 0x0F}, 0x1D, false},    {Key{0, 0x12}, 0x0F, false},    {Key{0, 0x13}, 0x12, false},
      {Key{0, 0x14}, 0x14, false},    {Key{0, 0x19}, 0x10, false},    {Key{0, 0x1F}, 0x13, false},
      {Key{0, 0x22}, 0x07, false},    {Key{0, 0x26}, 0x0C, false},    {Key{0, 0x2E}, 0x03, false},
      {Key{0, 0x31}, 0x0E, false},    {Key{0, 0x32}, 0x01, false},    {Key{0, 0x47}, 0x0B, false},
      {Key{0, 0x48}, 0x1E, false},    {Key{0, 0x48, 0x01}, 0x1D, false}, {Key{0, 0x49}, 0x15, false},
      {Key{0, 0x4B}, 0x1A, false},    {Key{0, 0x4D}, 0x19, false},    {Key{0, 0x4F}, 0x05, false},
      {Key{0, 0x50}, 0x1F, false},    {Key{0, 0x50, 0x02}, 0x1C, false}, {Key{0, 0x51}, 0x04, false},
      {Key{0, 0x53}, 0x7F, false},    {Key{0, 0x73}, 0x1A, false},    {Key{0, 0x74}, 0x19, false},
      {Key{0, 0x4C}, 0x00, false},    {Key{0, 0x4D, 0x04}, 0x19, false},
  };
  auto backend = std::make_unique<video::HeadlessBackend>(25);
  video::HeadlessBackend* screen = backend.get();
  video::SetBackend(std::move(backend));
  for (const Case& c : cases) {
    // One key is queued and read per round, so a wrong translation cannot shift the cases after
    // it.
    Push(screen, {c.key});
    const kyp::CommandKey key = kyp::ReadCommandKey();
    EXPECT_EQ(key.code, c.code) << std::hex << int(c.key.ch) << "/" << int(c.key.scan);
    EXPECT_EQ(key.function, c.function) << std::hex << int(c.key.scan);
  }
}

}  // namespace
