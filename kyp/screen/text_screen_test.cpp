/*
 * Checks direct cell writes, saved rectangles, the two colour pairs and the closing of a pop-up.
 * The usual path is to fill the screen with a pattern, take a snapshot, make the call and compare
 * cells. The settings in run and the video memory are shared by all tests, so each case begins
 * with FreshScreen. Direct writes count rows and columns from 0, the console cursor from 1.
 */
#include "kyp/screen/text_screen.h"

#include <gtest/gtest.h>

#include "kyp/base/run_state.h"
#include "tests/support/run_fixture.h"
#include "tests/support/screen_text.h"

using namespace kyptest;
using kyp::run;

namespace {

TEST(InitScreen, ImageAndRowsFollowTheScreen) {
  struct Case {
    int terminalRows;
    int screenRows;
  };
  // A short terminal gives a short screen, so that pop-ups are sized to it.
  for (const Case c : {Case{25, 25}, Case{24, 24}, Case{12, 12}, Case{43, 43}, Case{50, 50}}) {
    FreshScreen(c.terminalRows);
    EXPECT_EQ(run.ScreenRows, c.screenRows) << c.terminalRows;
    // The image the pop-ups park the screen in is there once one saves.
    kyp::CopyScreenRect(true, 0, run.ScreenRows - 1, kyp::kFrameLeft, kyp::kSavedColumns);
    // The size is fixed, whatever the screen height: 50 rows take only 50 * 80 * 2 = 8000 bytes of
    // it.
    EXPECT_EQ(run.ScreenImage.size(), 16384u);
    // The rule itself, on the values the BIOS area holds.
    const bool fits = 80 * video::RowsMinusOne() * 2 <= video::RegenSize();
    EXPECT_EQ(run.ScreenRows, fits ? video::RowsMinusOne() + 1 : 25);
  }
}

TEST(Colours, PairsGiveTheAttributes) {
  struct Case {
    // window and bar are attribute bytes: text colour in the low four bits, background in the next
    // three, blinking in the top one.
    uint8_t foreground, background, window, bar;
  };
  const Case cases[] = {
      {7, 0, 0x07, 0x70},
      {14, 1, 0x1E, 0x61},   // yellow on blue; bar: blue on brown (14 mod 8)
      {16, 0, 0x80, 0x00},   // 16 is black and blinking
      {7, 16, 0x07, 0xF0},   // background 16 mod 8 = 0; as the bar's text colour it blinks
  };
  for (const Case& c : cases) {
    FreshScreen();
    run.settings.ForegroundColor = c.foreground;
    run.settings.BackgroundColor = c.background;
    // Every bit is set beforehand, so a colour or blink bit that the calls failed to replace would
    // show.
    video::SetTextAttr(0xFF);
    kyp::UseWindowColours();
    EXPECT_EQ(video::TextAttr(), c.window) << int(c.foreground) << "/" << int(c.background);
    kyp::UseBarColours();
    EXPECT_EQ(video::TextAttr(), c.bar) << int(c.foreground) << "/" << int(c.background);
  }
}

TEST(WriteCells, WritesAtTheCellOffsetAndCutsAtEightyCharacters) {
  FreshScreen();
  FillPattern();
  const auto before = Snapshot();
  kyp::WriteCells("abc", 10, 3, 0x1E);
  EXPECT_EQ(CellText(3, 10, 3), "abc");
  for (int col = 10; col < 13; ++col) EXPECT_EQ(AttrAt(3, col), 0x1E);
  EXPECT_EQ(CellText(3, 9, 1), std::string(1, static_cast<char>(before[3 * 80 + 9].ch)));
  EXPECT_EQ(CellText(3, 13, 1), std::string(1, static_cast<char>(before[3 * 80 + 13].ch)));

  // Uncut, the last ten characters would run on into row 6, whose first cell is compared below.
  kyp::WriteCells(std::string(90, 'x'), 0, 5, 0x07);
  EXPECT_EQ(CellText(5, 0, 80), std::string(80, 'x'));
  EXPECT_EQ(video::VideoMemory()[6 * 80].ch, before[6 * 80].ch);

  const auto now = Snapshot();
  kyp::WriteCells("", 0, 7, 0x70);
  EXPECT_TRUE(SameCells(now, Snapshot()));
}

TEST(WriteCells, NeverWritesPastTheScreen) {
  FreshScreen();
  // The text starts at cell 24 * 80 + 78 = 1998 of 2000, so only two characters fit.
  kyp::WriteCells("tail", 78, 24, 0x07);
  kyp::WriteCells("gone", 0, 200, 0x07);
  EXPECT_EQ(CellText(24, 78, 2), "ta");
}

TEST(CopyScreenRect, SavesAndRestoresTheRectangleAtItsOwnOffsets) {
  FreshScreen();
  FillPattern();
  const auto original = Snapshot();
  kyp::CopyScreenRect(true, 2, 24, 4, 75);
  for (int row : {2, 13, 24}) {
    for (int col : {4, 40, 78}) {
      const size_t at = static_cast<size_t>(row * 80 + col);
      EXPECT_EQ(run.ScreenImage[2 * at], original[at].ch) << row << "," << col;
      EXPECT_EQ(run.ScreenImage[2 * at + 1], original[at].attr) << row << "," << col;
    }
  }
  // Overwrites the whole screen, so that restored cells differ from those the copy must not touch.
  for (int row = 0; row < 25; ++row) kyp::WriteCells(std::string(80, '#'), 0, row, 0x4F);
  kyp::CopyScreenRect(false, 2, 24, 4, 75);
  const auto restored = Snapshot();
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const size_t at = static_cast<size_t>(row * 80 + col);
      // 75 columns from column 4 end at 78; the last row, 24, is included.
      const bool inside = row >= 2 && col >= 4 && col <= 78;
      EXPECT_EQ(restored[at].ch, inside ? original[at].ch : '#') << row << "," << col;
      EXPECT_EQ(restored[at].attr, inside ? original[at].attr : 0x4F) << row << "," << col;
    }
  }
}

TEST(ClosePopup, RestoresTheFrameRowsAndPutsTheCursorOneRowUp) {
  struct Case {
    int entryY;
    int expectedY;  // the console row afterwards (the new window starts at 1, 1)
  };
  // Entry row 1 would give row 0, so the cursor move is skipped and the cursor stays where the
  // window reset put it.
  for (const Case c : {Case{10, 9}, Case{1, 1}}) {
    FreshScreen();
    video::EnterPopup();
    FillPattern();
    const auto original = Snapshot();
    // More rows are saved than the frame has, so a restore reaching beyond rows 5 to 10 (5 + 6 -
    // 1) would be noticed.
    kyp::CopyScreenRect(true, 2, 24, 4, 75);
    run.settings.PopupTop = 5;
    run.settings.PopupHeight = 6;
    run.EntryCursorX = 7;
    run.EntryCursorY = c.entryY;
    run.FullScreenBottom = 25;
    run.SavedCursorShape = 0x0D0E;
    video::SetCursorShape(0x2607);
    for (int row = 2; row < 25; ++row) kyp::WriteCells(std::string(75, '#'), 4, row, 0x4F);
    video::Window(1, 1, 80, 25);
    video::GotoXY(2, 3);
    kyp::ClosePopup();
    for (int row = 2; row < 25; ++row) {
      const bool frame = row >= 5 && row <= 10;
      for (int col = 4; col <= 78; ++col) {
        const video::Cell cell = video::VideoMemory()[row * 80 + col];
        EXPECT_EQ(cell.ch, frame ? original[row * 80 + col].ch : '#') << row << "," << col;
      }
    }
    EXPECT_EQ(run.settings.PopupTop, 0);
    EXPECT_EQ(video::GetCursorShape(), 0x0D0E);
    EXPECT_EQ(video::WhereY(), c.expectedY) << c.entryY;
    EXPECT_EQ(video::WhereX(), c.entryY > 1 ? 7 : 1);
    EXPECT_FALSE(video::InPopup());
  }
}

TEST(ClosePopup, SecondCloseLeavesTheScreenAlone) {
  FreshScreen();
  FillPattern();
  // A top of 0 marks the pop-up as closed. The height stays set: without that check, rows 0 to 21
  // would be pasted from the image.
  run.settings.PopupTop = 0;
  run.settings.PopupHeight = 22;
  const auto before = Snapshot();
  kyp::ClosePopup();
  EXPECT_TRUE(SameCells(before, Snapshot()));
}

}  // namespace
