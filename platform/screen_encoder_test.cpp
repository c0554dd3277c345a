/*
 * Checks the byte strings of ScreenEncoder by replaying them into a small terminal model and
 * comparing its grid with the cells that were asked for. Most tests follow one path: fill 25 rows
 * of 80 cells, call Present, replay the result, compare glyph and SGR text cell by cell. The
 * encoder remembers what it has sent, so its outputs must reach one FakeTerminal in order and
 * without gaps, unless Invalidate comes between. Two tests look at exact bytes instead: the
 * attribute table and the run of box glyphs.
 */
#include "platform/screen_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

using video::Cell;
using video::ScreenEncoder;

constexpr int kCols = 80;

// Just enough of a terminal to replay what the encoder sends: cursor
// addressing, clear, SGR (kept as its text), cursor visibility, UTF-8 text.
struct FakeTerminal {
  struct Shown {
    std::string glyph = " ";
    std::string sgr = "\x1b[0m";
  };
  int rows, cols;
  std::vector<Shown> grid;
  int x = 0, y = 0;
  bool cursorVisible = true;
  std::string sgr = "\x1b[0m";
  // Counts glyphs but not control sequences, so the difference between two readings is the number
  // of cells a presentation wrote.
  int glyphsWritten = 0;

  FakeTerminal(int r, int c) : rows(r), cols(c), grid(static_cast<size_t>(r) * c) {}

  void Replay(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
      if (out[i] == '\x1b') {
        ASSERT_LT(i + 1, out.size());
        ASSERT_EQ(out[i + 1], '[') << "only CSI sequences expected";
        // A CSI sequence ends at its first byte from 40h to 7Eh; what lies before that byte is the
        // parameter text.
        size_t j = i + 2;
        while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
        ASSERT_LT(j, out.size());
        const std::string params = out.substr(i + 2, j - i - 2);
        const char final = out[j];
        if (final == 'H') {
          // Addresses are 1-based row;column and a bare H means 1;1, while x and y are 0-based:
          // "2;5" gives y = 1, x = 4.
          int r = 1, c = 1;
          if (!params.empty()) sscanf(params.c_str(), "%d;%d", &r, &c);
          y = r - 1;
          x = c - 1;
        } else if (final == 'J') {
          // Clearing fills the whole grid with the SGR in force, whatever the parameter, and
          // leaves the cursor where it is.
          for (Shown& s : grid) s = Shown{" ", sgr};
        } else if (final == 'm') {
          // The new text replaces the old one and is not merged with it, so comparisons hold only
          // while each SGR is complete in itself, beginning with the reset 0.
          sgr = out.substr(i, j - i + 1);
        } else if (params == "?25" && final == 'l') {
          cursorVisible = false;
        } else if (params == "?25" && final == 'h') {
          cursorVisible = true;
        } else {
          ADD_FAILURE() << "unexpected sequence " << params << final;
        }
        i = j + 1;
        continue;
      }
      // The lead byte gives the length of the UTF-8 sequence, so a box glyph of three bytes fills
      // one cell and counts once.
      size_t len = 1;
      const auto lead = static_cast<unsigned char>(out[i]);
      if (lead >= 0xF0) len = 4;
      else if (lead >= 0xE0) len = 3;
      else if (lead >= 0xC0) len = 2;
      ASSERT_TRUE(x < cols && y < rows) << "glyph written outside the terminal";
      grid[static_cast<size_t>(y) * cols + x] = Shown{out.substr(i, len), sgr};
      ++glyphsWritten;
      // At the last column the cursor stays put and does not wrap. Output that relied on wrapping
      // would overwrite that cell, and ExpectShows would then fail.
      if (x < cols - 1) ++x;
      i += len;
    }
  }
  const Shown& At(int cx, int cy) const { return grid[static_cast<size_t>(cy) * cols + cx]; }
};

std::string Glyph(uint8_t ch) {
  const char c = static_cast<char>(ch);
  // The explicit length of 1 keeps character 0 a character; read as a C string it would be empty.
  return dos::Cp437ToUtf8(std::string_view(&c, 1));
}

void ExpectShows(const FakeTerminal& t, const std::vector<Cell>& cells, int rows) {
  // Compares only the part that both grids share: a 30x100 terminal is checked over 25x80, a 20x60
  // one over 20x60.
  for (int y = 0; y < rows && y < t.rows; ++y) {
    for (int x = 0; x < kCols && x < t.cols; ++x) {
      const Cell c = cells[static_cast<size_t>(y) * kCols + x];
      ASSERT_EQ(t.At(x, y).glyph, Glyph(c.ch)) << "cell " << x << "," << y;
      ASSERT_EQ(t.At(x, y).sgr, video::SgrForAttribute(c.attr)) << "cell " << x << "," << y;
    }
  }
}

TEST(ScreenEncoderTest, SgrForAttributes) {
  struct Case {
    uint8_t attr;
    bool sixteen;
    const char* want;
  };
  // The PC counts blue as 1 and red as 4, SGR the other way round. So 61h, foreground 1 on
  // background 6, becomes 34 and 43.
  const Case cases[] = {
      {0x07, true, "\x1b[0m"},            // plain text: the terminal's own colours
      {0x1E, true, "\x1b[0;93;44m"},      // yellow on blue
      {0x61, true, "\x1b[0;34;43m"},      // blue on brown
      {0x70, true, "\x1b[0;30;47m"},      // the default bar
      {0x80, true, "\x1b[0;30;40;5m"},    // black, blinking
      {0x0F, true, "\x1b[0;97;40m"},
      {0x0F, false, "\x1b[0;1;37;40m"},   // no bright colours: bold
      {0x4C, true, "\x1b[0;91;41m"},
      {0x35, true, "\x1b[0;35;46m"},
      {0x87, true, "\x1b[0;37;40;5m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(video::SgrForAttribute(c.attr, c.sixteen), c.want) << int(c.attr);
  }
}

TEST(ScreenEncoderTest, BoxAndArrowGlyphsAsUtf8) {
  std::vector<Cell> cells(kCols * 25);
  const uint8_t glyphs[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xD2, 0xD0, 0xBA, 0x18, 0x19, 0x1B};
  // Index kCols + 4 is row 1, column 4, hence the address 2;5 expected below, with one SGR for the
  // whole run.
  for (size_t i = 0; i < sizeof glyphs; ++i) cells[kCols + 4 + i] = {glyphs[i], 0x1E};
  ScreenEncoder e;
  const std::string out = e.Present(cells, 25, 25, 80, 0, 0, false);
  EXPECT_NE(out.find("\x1b[2;5H\x1b[0;93;44m┌─┐│└┘╥╨║↑↓←"), std::string::npos);
}

TEST(ScreenEncoderTest, TerminalEndsUpShowingTheCells) {
  struct Case {
    int termRows, termCols;
  };
  const Case cases[] = {{25, 80}, {30, 100}, {20, 60}};
  for (const Case& c : cases) {
    std::vector<Cell> cells(kCols * 25);
    for (size_t i = 0; i < cells.size(); ++i) {
      // 7 and 13 are odd, so the 2000 cells run through all 256 characters and all 256 attributes.
      cells[i] = {static_cast<uint8_t>((i * 7) % 256), static_cast<uint8_t>((i * 13) % 256)};
    }
    ScreenEncoder e;
    FakeTerminal t(c.termRows, c.termCols);
    t.Replay(e.Present(cells, 25, c.termRows, c.termCols, 3, 4, true));
    ExpectShows(t, cells, 25);
    EXPECT_TRUE(t.cursorVisible);
    EXPECT_EQ(t.x, 3);
    EXPECT_EQ(t.y, 4);

    // A second presentation writes the changed cells only.
    cells[5 * kCols + 10] = {'A', 0x4F};
    cells[24 * kCols + 79] = {'B', 0x07};
    cells[0] = {'C', 0x70};
    const int before = t.glyphsWritten;
    t.Replay(e.Present(cells, 25, c.termRows, c.termCols, 3, 4, true));
    ExpectShows(t, cells, 25);
    // Cells 0 and (10,5) fit every size tried; the corner (79,24) needs at least 25x80. That makes
    // 3, 3 and 2 glyphs.
    const int expected = 1 + (c.termRows >= 25 && c.termCols >= 80 ? 1 : 0) + 1;
    EXPECT_EQ(t.glyphsWritten - before, expected) << c.termRows << "x" << c.termCols;
  }
}

TEST(ScreenEncoderTest, NothingChangedSendsNothing) {
  std::vector<Cell> cells(kCols * 25);
  ScreenEncoder e;
  e.Present(cells, 25, 25, 80, 1, 1, true);
  EXPECT_EQ(e.Present(cells, 25, 25, 80, 1, 1, true), "");
}

TEST(ScreenEncoderTest, CursorVisibilityAndInvalidate) {
  std::vector<Cell> cells(kCols * 25);
  ScreenEncoder e;
  FakeTerminal t(25, 80);
  t.Replay(e.Present(cells, 25, 25, 80, 0, 0, false));
  EXPECT_FALSE(t.cursorVisible);
  t.Replay(e.Present(cells, 25, 25, 80, 6, 2, true));
  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.x, 6);
  EXPECT_EQ(t.y, 2);

  // After another screen was shown everything is drawn again.
  cells[0] = {'Z', 0x07};
  // This output is dropped on purpose: the encoder now counts Z as shown, so only Invalidate can
  // make it send Z again to the blank terminal.
  e.Present(cells, 25, 25, 80, 6, 2, true);
  e.Invalidate();
  FakeTerminal fresh(25, 80);
  fresh.Replay(e.Present(cells, 25, 25, 80, 6, 2, true));
  ExpectShows(fresh, cells, 25);
  EXPECT_EQ(fresh.At(0, 0).glyph, "Z");
}

}  // namespace
