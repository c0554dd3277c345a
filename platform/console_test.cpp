/*
 * Runs the console operations on a headless backend of 25 rows and checks the cells, the cursor,
 * the attribute and the captured line output. Console state is shared behind free functions, so
 * the fixture installs a new backend before a test and another after it. Window and GotoXY count
 * from 1, while the cell helpers count from 0 on the whole screen, so expectations shift by one
 * and by the window's origin. Several tests walk a table of cases and name the failing one in the
 * message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/screen.h"
#include "tests/support/screen_text.h"

namespace {

constexpr int kCols = 80;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<video::HeadlessBackend>(25);
    // The raw pointer has to be taken before the move empties backend. A test that installs
    // another backend must not use it afterwards.
    headless = backend.get();
    video::SetBackend(std::move(backend));
  }
  void TearDown() override { video::SetBackend(std::make_unique<video::HeadlessBackend>()); }

  // Paints every cell, so that a write outside the window shows.
  static void FillScreen(char ch) {
    // Writes the cells directly, so neither the window nor the cursor plays a part.
    for (int i = 0; i < kCols * 25; ++i) video::VideoMemory()[i] = {static_cast<uint8_t>(ch), 0x07};
  }
  static video::Cell At(int x, int y) { return video::VideoMemory()[y * kCols + x]; }
  // Characters of screen row y, columns x1..x2 (from 0).
  static std::string Row(int y, int x1, int x2) { return kyptest::CellText(y, x1, x2 - x1 + 1); }

  video::HeadlessBackend* headless = nullptr;
};

TEST_F(ConsoleTest, WriteWrapsAtLastColumnAndScrollsWindowWithCurrentAttribute) {
  FillScreen('#');
  video::Window(10, 5, 14, 7);  // 5 columns, 3 rows: screen columns 9..13, rows 4..6
  video::SetTextAttr(0x07);
  // Fifteen characters fill 3 rows of 5. The wrap after "o" scrolls "abcde" out and leaves a blank
  // last row with the cursor at its start.
  video::Write("abcdefghijklmno");
  // The last character filled the last cell: the window scrolled at once.
  EXPECT_EQ(Row(4, 8, 14), "#fghij#");
  EXPECT_EQ(Row(5, 8, 14), "#klmno#");
  EXPECT_EQ(Row(6, 8, 14), "#     #");
  EXPECT_EQ(Row(3, 8, 14), "#######");
  EXPECT_EQ(Row(7, 8, 14), "#######");
  EXPECT_EQ(video::WhereX(), 1);
  EXPECT_EQ(video::WhereY(), 3);

  video::SetTextAttr(0x1E);
  // "pq" lands in the last row, and the line feed then scrolls it to row 5. The new blank row
  // takes 1Eh, the attribute at the time of the scroll.
  video::Write("pq\r\nr");
  EXPECT_EQ(Row(4, 9, 13), "klmno");
  EXPECT_EQ(Row(5, 9, 13), "pq   ");
  EXPECT_EQ(Row(6, 9, 13), "r    ");
  // Starts at column 10 because column 9 already holds the "r".
  for (int x = 10; x <= 13; ++x) EXPECT_EQ(At(x, 6).attr, 0x1E) << "new row blank at column " << x;
  EXPECT_EQ(At(9, 5).attr, 0x1E);
  // Column 11 lies to the right of "pq", so its blank still comes from the first scroll, made with
  // 07h.
  EXPECT_EQ(At(11, 5).attr, 0x07) << "blank of the scrolled row keeps the attribute of its time";
  EXPECT_EQ(video::WhereX(), 2);
  EXPECT_EQ(video::WhereY(), 3);
}

TEST_F(ConsoleTest, ControlGlyphsAreWrittenAsCharacters) {
  // Write acts on 07h, 08h, 0Ah and 0Dh; other bytes below 20h, such as these three, are stored as
  // cells.
  video::Write(std::string("\x18\x19\x1b", 3));
  EXPECT_EQ(At(0, 0).ch, 0x18);
  EXPECT_EQ(At(1, 0).ch, 0x19);
  EXPECT_EQ(At(2, 0).ch, 0x1B);
  EXPECT_EQ(video::WhereX(), 4);
}

TEST_F(ConsoleTest, ClrEolAndInsLineStayInsideWindow) {
  FillScreen('#');
  video::Window(5, 3, 9, 6);  // screen columns 4..8, rows 2..5
  for (int y = 1; y <= 4; ++y) {
    video::GotoXY(1, y);
    // Four digits in a row of five columns avoid the wrap, which would scroll on the last row, and
    // leave a "#" at the right edge to show what is erased.
    video::Write(std::string(4, static_cast<char>('0' + y)));
  }
  video::SetTextAttr(0x70);
  video::GotoXY(3, 2);
  // Column 3 of the window is screen column 6, so columns 6 to 8 are cleared.
  video::ClrEol();
  EXPECT_EQ(Row(3, 3, 9), "#22   #") << "clears to the window's right edge only";
  EXPECT_EQ(At(6, 3).attr, 0x70);
  EXPECT_EQ(At(9, 3).attr, 0x07);

  video::GotoXY(2, 2);
  // The whole row is blanked although the cursor is in column 2, and the row of "4" drops out of
  // the window.
  video::InsLine();
  EXPECT_EQ(Row(2, 3, 9), "#1111##");
  EXPECT_EQ(Row(3, 3, 9), "#     #");
  EXPECT_EQ(Row(4, 3, 9), "#22   #");
  EXPECT_EQ(Row(5, 3, 9), "#3333##") << "the window's last row is pushed out";
  EXPECT_EQ(Row(6, 3, 9), "#######") << "nothing below the window moves";
  EXPECT_EQ(At(4, 3).attr, 0x70);
  EXPECT_EQ(video::WhereX(), 2) << "the cursor stays";
  EXPECT_EQ(video::WhereY(), 2);
}

TEST_F(ConsoleTest, GotoXYOutsideWindowIsIgnored) {
  struct Case {
    int x, y;
    int wantX, wantY;
  };
  const Case cases[] = {
      {1, 1, 1, 1},   {10, 4, 10, 4}, {11, 4, 3, 2}, {10, 5, 3, 2},
      {0, 2, 3, 2},   {3, 0, 3, 2},   {-1, -1, 3, 2}, {80, 25, 3, 2},
  };
  for (const Case& c : cases) {
    video::Window(20, 10, 29, 13);
    // A known start point: a refused move has to leave 3, 2. The window is 10 columns by 4 rows,
    // so 10, 4 is its far corner, while 80, 25 is on the screen but outside it.
    video::GotoXY(3, 2);
    video::GotoXY(c.x, c.y);
    EXPECT_EQ(video::WhereX(), c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(video::WhereY(), c.wantY) << c.x << "," << c.y;
  }
}

TEST_F(ConsoleTest, InvalidWindowIsIgnored) {
  video::Window(5, 5, 20, 10);
  video::Window(10, 5, 9, 10);   // x1 > x2
  video::Window(1, 1, 81, 25);   // wider than the screen
  video::Window(1, 1, 80, 26);   // below the last row
  // The far corner of the first window: 20 - 5 + 1 = 16 columns and 10 - 5 + 1 = 6 rows.
  video::GotoXY(16, 6);
  EXPECT_EQ(video::WhereX(), 16);
  EXPECT_EQ(video::WhereY(), 6);
  // One column too far for that window, though a full-screen one would take it; this is what shows
  // that the later windows were refused.
  video::GotoXY(17, 1);
  EXPECT_EQ(video::WhereX(), 16) << "still the window of columns 5 to 20";
}

TEST_F(ConsoleTest, ColourBitRules) {
  struct Case {
    const char* name;
    uint8_t start;
    int text;        // -1: not set
    int background;  // -1: not set
    uint8_t want;
  };
  const Case cases[] = {
      {"text 16 is black blinking", 0x07, 16, -1, 0x80},
      {"text keeps background", 0x70, 2, -1, 0x72},
      {"text drops old blink", 0x8F, 3, -1, 0x03},
      {"background 14 is 6", 0x07, -1, 14, 0x67},
      {"background keeps text and blink", 0x8F, -1, 3, 0xBF},
      {"KYP_color 1 14, window pair", 0x07, 14, 1, 0x1E},
      {"KYP_color 1 14, bar pair", 0x07, 1, 14, 0x61},
      {"defaults, bar pair", 0x07, 0, 7, 0x70},
  };
  for (const Case& c : cases) {
    video::SetTextAttr(c.start);
    // The two calls set separate bits, so their order does not change the result. Background 14
    // keeps its low three bits: 07h becomes 67h.
    if (c.text >= 0) video::TextColor(c.text);
    if (c.background >= 0) video::TextBackground(c.background);
    EXPECT_EQ(video::TextAttr(), c.want) << c.name;
  }
}

TEST_F(ConsoleTest, BiosValuesFollowTerminalRows) {
  struct Case {
    int terminalRows, rows, regen;
  };
  // Expected sizes are rows times 160 bytes, rounded up to a multiple of 4096: 25 rows need 4000
  // and give 4096, 26 need 4160 and give 8192. At 102 rows the need is 16320; one more row would
  // pass 16384, so 300 is cut to 102.
  const Case cases[] = {
      {10, 10, 4096}, {25, 25, 4096}, {26, 26, 8192},   {43, 43, 8192},
      {51, 51, 8192}, {52, 52, 12288}, {102, 102, 16384}, {300, 102, 16384},
  };
  for (const Case& c : cases) {
    video::SetBackend(std::make_unique<video::HeadlessBackend>(c.terminalRows));
    EXPECT_EQ(video::RowsMinusOne() + 1, c.rows) << c.terminalRows;
    EXPECT_EQ(video::RegenSize(), c.regen) << c.terminalRows;
    EXPECT_EQ(video::Columns(), 80);
    EXPECT_EQ(video::VideoMode(), 3);
    // What the screen layer checks before it believes the row count.
    EXPECT_LE(video::Columns() * video::RowsMinusOne() * 2, video::RegenSize());
    EXPECT_LE(video::Columns() * (video::RowsMinusOne() + 1) * 2, 16384);
  }
}

TEST_F(ConsoleTest, ResizeIsTakenAtReset) {
  // Changing the backend alone must not alter the reported rows; Reset takes the new count.
  headless->rows_ = 40;
  EXPECT_EQ(video::RowsMinusOne(), 24);
  video::Reset();
  EXPECT_EQ(video::RowsMinusOne(), 39);
  // Row 40 is accepted just if the window has grown too, since GotoXY refuses a row outside it.
  video::GotoXY(1, 40);
  EXPECT_EQ(video::WhereY(), 40) << "the full-screen window grows with the screen";
}

TEST_F(ConsoleTest, HeldDisplayPresentsOnceWhenEnabled) {
  video::EnterPopup();
  // Counted after entering, so a present made by EnterPopup itself does not matter.
  const int before = headless->presents;
  video::SetVideoEnabled(false);
  video::GotoXY(5, 3);
  video::Write("held");
  video::ClrEol();
  // A cell changed without a console operation; it has to appear with the same single present.
  video::VideoMemory()[0] = {'X', 0x1E};
  video::Flush();
  EXPECT_EQ(headless->presents, before) << "nothing is shown while the display is off";
  video::SetVideoEnabled(true);
  EXPECT_EQ(headless->presents, before + 1);
  ASSERT_EQ(headless->shownRows, 25);
  // GotoXY(5, 3) is column 4 of row 2 from 0, so "held" covers columns 4 to 7.
  EXPECT_EQ(headless->shown[2 * kCols + 4].ch, 'h');
  EXPECT_EQ(headless->shown[2 * kCols + 7].ch, 'd');
  EXPECT_EQ(headless->shown[0].ch, 'X');
  EXPECT_EQ(headless->shown[0].attr, 0x1E);
  video::Write("!");
  EXPECT_EQ(headless->presents, before + 2) << "console output in a pop-up is shown at once";
  video::LeavePopup();
}

TEST_F(ConsoleTest, PopupNestingAndCursorOnLeaving) {
  video::GotoXY(7, 12);
  // Drops the bytes of the first move, so that whatever appears later comes from the pop-up.
  headless->lineOutput.clear();
  video::EnterPopup();
  video::EnterPopup();
  EXPECT_EQ(headless->popupDepth, 1) << "the terminal enters its pop-up screen once";
  video::Window(10, 5, 30, 10);
  video::Write("inside");
  EXPECT_EQ(headless->lineOutput, "") << "a pop-up writes nothing as line output";
  video::LeavePopup();
  EXPECT_TRUE(video::InPopup());
  EXPECT_EQ(headless->popupDepth, 1);
  // The full window is needed first: the one above has 6 rows, so row 11 would be refused.
  video::Window(1, 1, 80, 25);
  video::GotoXY(7, 11);
  video::LeavePopup();
  EXPECT_FALSE(video::InPopup());
  EXPECT_EQ(headless->popupDepth, 0);
  EXPECT_EQ(video::WhereX(), 7) << "the console cursor stays where the pop-up put it";
  EXPECT_EQ(video::WhereY(), 11);
  EXPECT_EQ(headless->lineOutput, "") << "leaving moves nothing on the normal screen";
  video::LeavePopup();
  EXPECT_EQ(headless->popupDepth, 0) << "an extra leave does nothing";
}

TEST_F(ConsoleTest, NormalScreenSendsLineOutput) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and cannot reach the fixture's
    // members.
    void (*ops)();
    // Null marks the wrap case, whose long expected text is built in the loop.
    const char* want;
  };
  const Case cases[] = {
      {"clear then absolute rows", [] {
         video::ClrScr();
         video::GotoXY(1, 20);
         video::Write("ab");
       },
       "\x1b[H\x1b[2J\x1b[20;1Hab"},
      {"same row goes by column", [] {
         video::Write("Scanning");
         video::GotoXY(3, video::WhereY());
         video::ClrEol();
       },
       "Scanning\r\x1b[3G\x1b[K"},
      {"rows not known: relative moves", [] {
         // Down 4 rows to column 1 needs no column move; then up 3 rows and on to column 4.
         video::GotoXY(1, 5);
         video::GotoXY(4, 2);
       },
       "\r\x1b[4B\r\x1b[3A\x1b[4G"},
      {"colours and new lines", [] {
         video::TextColor(14);
         video::TextBackground(1);
         video::Write("x\r\n");
         // Sends nothing by itself; the colour sequence comes with the next character, after the
         // line break.
         video::SetTextAttr(0x07);
         video::Write(std::string("\xc4", 1));
       },
       "\x1b[0;93;44mx\r\n\x1b[0m\xe2\x94\x80"},
      {"wrap at the last column", [] {
         video::Write(std::string(80, 'w'));
         video::Write("z");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    // The cases expect a home cursor, unknown rows and empty line output, so each starts from a
    // new backend; this also renews headless.
    SetUp();
    c.ops();
    if (c.want) {
      EXPECT_EQ(headless->lineOutput, c.want) << c.name;
    } else {
      EXPECT_EQ(headless->lineOutput, std::string(80, 'w') + "\r\nz") << c.name;
      EXPECT_EQ(video::WhereY(), 2) << c.name;
      EXPECT_EQ(At(0, 1).ch, 'z') << c.name;
    }
  }
}

TEST_F(ConsoleTest, LastRowWriteScrollsScreen) {
  video::GotoXY(1, 25);
  // The line break scrolls the text from the last row to the one above, while the cursor stays in
  // row 25.
  video::Write("bottom");
  video::Write("\r\n");
  EXPECT_EQ(Row(23, 0, 5), "bottom");
  EXPECT_EQ(Row(24, 0, 5), "      ");
  EXPECT_EQ(video::WhereY(), 25);
}

}  // namespace
