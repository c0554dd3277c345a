#include "kyp/window/key_help.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "kyp/base/run_state.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/selection_window.h"
#include "platform/dos.h"
#include "tests/support/keys.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

using namespace kyptest;
using kyp::run;

namespace {

// The screen as the help shows it while it waits: taken when the key queue
// runs dry, which then ends the run.
std::vector<video::Cell> g_whileWaiting;
void SnapshotAndEnd() {
  g_whileWaiting = Snapshot();
  dos::Terminate(99);
}

std::string Trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

class KeyHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = FreshScreen(25);
    LoadBuffer(kSmallDatabase);
    SetMatchList({0, 6, 13, 21});
    run.settings.DrawnEntryCount = 0;
    FillPattern();
    background = Snapshot();
    Push(screen, {kDown, kEnter});
    uint16_t count = 4;
    kyp::SelectionWindow(Db(), query, count, kyp::WindowOutcome::kContinue);  // the window stays on screen
    ASSERT_EQ(count, 2);
    withWindow = Snapshot();
    image = run.ScreenImage;
  }

  // Help text row r (1 to 23) as the box shows it.
  std::string HelpRow(int r) {
    return Trimmed(CellText(g_whileWaiting, r, 6, 70));
  }

  void ShowAndCapture() {
    video::SetEndOfInputHandler(SnapshotAndEnd);
    ASSERT_EQ(kyptest::ExitCodeOf([] { kyp::ShowKeyHelp(); }), 99);
  }

  video::HeadlessBackend* screen = nullptr;
  std::vector<video::Cell> background, withWindow;
  std::vector<uint8_t> image;
  kyp::SearchQuery query;  // the search the window shows
};

TEST_F(KeyHelp, BoxTitleAndRows) {
  ShowAndCapture();
  const std::string top = CellText(g_whileWaiting, 0, 4, 73);
  const std::string bottom = CellText(g_whileWaiting, 24, 4, 73);
  EXPECT_EQ(top, "\xDA" + Dashes(71) + "\xBF");
  EXPECT_EQ(bottom, "\xC0" + Dashes(57) + "[press a key]" + kDash + "\xD9");
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(g_whileWaiting[row * 80 + 4].ch, 0xB3) << row;
    EXPECT_EQ(g_whileWaiting[row * 80 + 76].ch, 0xB3) << row;
  }
  // Title bar over the whole text row, the contact line filling 42 to 70.
  const std::string title = CellText(g_whileWaiting, 1, 6, 70);
  for (int col = 6; col <= 75; ++col) EXPECT_EQ(g_whileWaiting[80 + col].attr, 0x70) << col;
  EXPECT_EQ(title.substr(0, 41), "Keys for KYP 2.21  \xB3 kyp /? - more help \xB3");
  EXPECT_NE(Trimmed(title.substr(41)), "");

  // Below the title, one screen row for each help row, and nothing else.
  const std::vector<std::string> rows = kyp::KeyHelpRows();
  for (int r = 2; r <= 23; ++r) {
    const size_t i = static_cast<size_t>(r - 2);
    EXPECT_EQ(HelpRow(r), i < rows.size() ? Trimmed(rows[i]) : "") << "row " << r;
    EXPECT_EQ(g_whileWaiting[r * 80 + 6].attr, 0x07) << "row " << r;
  }
}

// The box holds 22 rows of 70 columns; a row that reached the last column
// would wrap, push the rest down and scroll the title away.  The Alt-E row
// names the external program, whose name may take its whole 12 characters.
TEST_F(KeyHelp, EveryRowFitsTheBoxWhateverTheProgramName) {
  for (const char* program : {"DF.COM", "ABCDEFGH.COM"}) {
    run.settings.ExternalProgram.Assign(program);
    const std::vector<std::string> rows = kyp::KeyHelpRows();
    EXPECT_LE(rows.size(), 22u);
    bool named = false;
    for (const std::string& row : rows) {
      EXPECT_LT(row.size(), 70u) << '"' << row << '"';
      named = named || row.find(program) != std::string::npos;
    }
    EXPECT_TRUE(named) << program;
    ShowAndCapture();
    EXPECT_EQ(HelpRow(1).substr(0, 12), "Keys for KYP") << program;
    EXPECT_EQ(HelpRow(static_cast<int>(rows.size()) + 1), Trimmed(rows.back())) << program;
  }
}

// Whatever key the window acts on, the help names it: the keys of the
// window's command table, and those the window reads as typed characters.
TEST_F(KeyHelp, NamesEveryKeyTheWindowHandles) {
  std::string text;
  for (const std::string& row : kyp::KeyHelpRows()) text += row + "\n";
  std::vector<std::string_view> names = kyp::HandledKeyNames();
  EXPECT_GE(names.size(), 20u) << "the window's command table";
  for (std::string_view typed : {"Enter", "A..Z", "Esc", "*", ":", "\\", "/", "=", "other char."})
    names.push_back(typed);
  for (std::string_view name : names)
    EXPECT_NE(text.find(name), std::string::npos) << "the help does not name " << name;
}

TEST_F(KeyHelp, HistoryRowFollowsTheSettings) {
  struct Case {
    uint8_t character;
    uint8_t size;
    std::string row;
  };
  const Case cases[] = {
      {'=', 0, "=            : toggle scrollback history [function disabled by patch]"},
      {'#', 7, "#            : toggle scrollback history [max. 7 ]"},
  };
  for (const Case& c : cases) {
    run.settings.HistoryChar = c.character;
    run.settings.HistorySize = c.size;
    ShowAndCapture();
    EXPECT_EQ(HelpRow(19), c.row);
  }
}

TEST_F(KeyHelp, KeyIsConsumedAndTheWindowComesBackExactly) {
  Push(screen, {Key{'q'}});
  kyp::ShowKeyHelp();
  EXPECT_TRUE(SameCells(withWindow, Snapshot()));
  EXPECT_EQ(run.ScreenImage, image);
  EXPECT_FALSE(video::KeyPressed());
}

TEST_F(KeyHelp, ExtendedKeyAndTypedAheadKeysAreSwallowed) {
  Push(screen, {kF1, Key{'x'}, Key{'y'}});
  kyp::ShowKeyHelp();
  EXPECT_FALSE(video::KeyPressed());
  EXPECT_TRUE(SameCells(withWindow, Snapshot()));
}

TEST_F(KeyHelp, F1InTheWindowConsumesTheKeyThatClosesIt) {
  // Keys typed ahead go to the help as well, so the script ends with the
  // key that closes the help; the window then finds no more keys and ends
  // like Esc.
  Push(screen, {kF1, Key{'q'}});
  uint16_t count = 4;
  EXPECT_EQ(kyptest::ExitCodeOf([&] { kyp::SelectionWindow(Db(), query, count, kyp::WindowOutcome::kContinue); }),
            7);
  EXPECT_EQ(query.SearchString, "");  // 'q' did not act as speed search
  EXPECT_EQ(run.CurIndex, 2);
  EXPECT_TRUE(SameCells(background, Snapshot()));
}

TEST_F(KeyHelp, NotEnoughMemoryShowsAMessageOnly) {
  dos::SetLargestFreeBlock(16383);
  video::Window(7, run.settings.PopupTop + 3, 75, run.settings.PopupTop + 6);
  video::GotoXY(1, 1);
  Push(screen, {Key{'q'}});
  kyp::ShowKeyHelp();
  dos::SetLargestFreeBlock(1 << 20);
  EXPECT_EQ(CellText(run.settings.PopupTop + 2, 6, 30), "*** not enough memory for help");
  EXPECT_TRUE(video::KeyPressed());  // no key was read
  EXPECT_EQ(run.ScreenImage, image);
}

}  // namespace

// With fewer than 25 rows (80 x 24 above all) the box is as tall as the
// screen and the rows come in pages, one key each; the last key takes the
// box away and leaves the window exactly as it was.
class PagingScreen : public video::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // While capturing, each wait gets one key, pressed once the page is seen.
  bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shift) override {
    if (capture && timeoutMs < 0) {
      pages.push_back(Snapshot());
      PushKey('q');
    }
    return HeadlessBackend::ReadKey(timeoutMs, ch, scan, shift);
  }
  bool capture = false;
  std::vector<std::vector<video::Cell>> pages;
};

TEST(KeyHelpOnFewerRows, PagedWholeAndTakenAwayExactly) {
  struct Case {
    int rows;
    size_t pages;
  };
  for (const Case& c : {Case{24, 2}, Case{12, 3}, Case{6, 8}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    kyptest::FreshRun();
    auto backend = std::make_unique<PagingScreen>(c.rows, 80);
    PagingScreen* screen = backend.get();
    video::SetBackend(std::move(backend));
    video::Reset();
    kyp::InitScreen();
    LoadBuffer(kSmallDatabase);
    SetMatchList({0, 6, 13, 21});
    run.settings.DrawnEntryCount = 0;
    Push(screen, {kEnter});
    uint16_t count = 4;
    kyp::SearchQuery query;
    ASSERT_EQ(kyptest::ExitCodeOf([&] { kyp::SelectionWindow(Db(), query, count, kyp::WindowOutcome::kContinue); }),
              -1);
    const auto withWindow = Snapshot();
    const auto image = run.ScreenImage;

    screen->capture = true;
    kyp::ShowKeyHelp();
    screen->capture = false;
    ASSERT_EQ(screen->pages.size(), c.pages);
    EXPECT_FALSE(video::KeyPressed());
    EXPECT_TRUE(SameCells(withWindow, Snapshot()));
    EXPECT_EQ(run.ScreenImage, image);

    const int bottom = c.rows - 1;
    std::vector<std::string> shown;
    for (size_t p = 0; p < screen->pages.size(); ++p) {
      const auto& page = screen->pages[p];
      const bool last = p + 1 == screen->pages.size();
      EXPECT_EQ(CellText(page, 0, 4, 73), "\xDA" + Dashes(71) + "\xBF") << p;
      EXPECT_EQ(CellText(page, bottom, 4, 73),
                "\xC0" + Dashes(57) + (last ? "[press a key]" : "[more: a key]") + kDash + "\xD9") << p;
      EXPECT_EQ(CellText(page, 1, 6, 12), "Keys for KYP") << p;
      for (int row = 2; row < bottom; ++row) {
        const std::string text = Trimmed(CellText(page, row, 6, 70));
        if (!text.empty()) shown.push_back(text);
      }
    }
    std::vector<std::string> expected;
    for (const std::string& row : kyp::KeyHelpRows()) expected.push_back(Trimmed(row));
    EXPECT_EQ(shown, expected) << "every row once, in order";
  }
}

// Narrower than the box: the window cannot be open, and the help is not
// drawn either.
TEST(KeyHelpInANarrowTerminal, ShowsAMessageOnly) {
  kyptest::FreshRun();
  auto backend = std::make_unique<video::HeadlessBackend>(25, 76);
  video::HeadlessBackend* screen = backend.get();
  video::SetBackend(std::move(backend));
  kyp::InitScreen();
  video::EnterPopup();
  video::Window(7, 3, 75, 6);
  Push(screen, {Key{'q'}});
  kyp::ShowKeyHelp();
  EXPECT_EQ(CellText(2, 6, 31), "*** terminal too small for help");
  EXPECT_TRUE(video::KeyPressed()) << "no key was read";
  EXPECT_EQ(CellText(0, 4, 1), " ") << "no box";
  video::LeavePopup();
}
