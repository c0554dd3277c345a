/*
 * Drives the selection window and its directory, print and external-program commands with queued
 * keystrokes, then checks the screen, the host disk and the database file against each other. A
 * recording screen backend keeps a snapshot for each key request, so a prompt can be examined
 * after the command has long overwritten it. The fixture scans a small drive, fills the match
 * list, opens the window on a named entry and keeps the outcome for the next opening. Most tests
 * are tables of cases that rebuild this state per case. The disk list and database bytes taken
 * before the keys serve as the baseline, and a fresh scan shows what the database should hold
 * after a change.
 */
#include "kyp/window/window_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/render_entry.h"
#include "kyp/window/selection_window.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/keys.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/scan_model.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

namespace kyptest {
namespace {

using kyp::run;
using enum kyp::WindowOutcome;
namespace fs = std::filesystem;

// The screen as it stood whenever a key was asked for: the cells, the row of
// the highlighted entry and the cursor shape.
struct Moment {
  std::vector<video::Cell> cells;
  int row = 0;
  uint16_t cursor = 0;
  bool key = false;  // a key was delivered (else none was waiting)
};

// ReadKey lets the base class fetch the key first and then stores the screen. The code that asked
// has not got the key yet, so the snapshot shows the prompt as it stood before the answer was
// handled. Polls that find no key are stored too, with key set to false.
class RecordingScreen : public video::HeadlessBackend {
 public:
  RecordingScreen() : HeadlessBackend(25) {}
  bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shift) override {
    const bool got = HeadlessBackend::ReadKey(timeoutMs, ch, scan, shift);
    moments.push_back({Snapshot(),
                       run.settings.PopupTop + run.CurLine, video::GetCursorShape(), got});
    return got;
  }
  std::vector<Moment> moments;
};

// An empty name field as the screen shows it: 12 dots, one for each character that can still be
// typed.
const std::string kHiddenTail(12, '.');

class WindowCommandsTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // The raw pointer has to be taken before the move. The video layer owns the backend from then
    // on, and rec_ just looks into it.
    auto screen = std::make_unique<RecordingScreen>();
    rec_ = screen.get();
    video::SetBackend(std::move(screen));
    video::Reset();
    // Both spellings are removed so that colours set in the tester's own environment cannot reach
    // the run.
    unsetenv("KYP_COLOR");
    unsetenv("KYP_color");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    // Tests replace PATH for the whole process, so it has to be put back before the next test
    // runs.
    setenv("PATH", savedPath_.c_str(), 1);
    RunTest::TearDown();
  }

  // c:\dos\temp, c:\full (holds a file), c:\util, all in the database; the
  // list holds every directory, graphics off.
  void Prepare() {
    MakeTree(root_, {"dos/temp", "full", "util"});
    WriteFile(root_ + "/full/keep", "x");
    NewScreen();
    // The recording screen is installed first, so whatever starting up draws or reads already goes
    // to it.
    Start();
    OpenScannedDatabase();
    kyp::InitScreen();
    std::vector<uint16_t> offsets;
    for (const DirRec& r : DecodeDirs(BufferBytes())) offsets.push_back(r.offset);
    // Slot 0 of the match list is a filler and the entries count from 1. The five directories here
    // (the root, dos, dos\temp, full, util) give a list of six elements.
    run.MatchList.assign(1, 0);
    run.MatchList.insert(run.MatchList.end(), offsets.begin(), offsets.end());
    run.settings.DrawnEntryCount = 0;
    run.settings.GraphicPaths = 0;
    run.DriveGroups = {{'c', 1}};
    query_ = kyp::SearchQuery();
    outcome_ = kyp::WindowOutcome::kContinue;
    // The baseline is taken after the scan, so a later difference from it comes from the keys a
    // test feeds in.
    diskBefore_ = Disk();
    dbBefore_ = FileBytes();
  }

  // A fresh screen whose moments start empty.
  void NewScreen() {
    auto screen = std::make_unique<RecordingScreen>();
    // rec_ must follow the new backend, or Push and the moment checks would go on using the one
    // that is being replaced.
    rec_ = screen.get();
    video::SetBackend(std::move(screen));
    video::Reset();
  }

  // Opens the window on the entry shown as `entry` and feeds it the keys.
  // Returns the exit code (-1 when the window returned).
  int Window(const std::string& entry, const Keys& keys) {
    // The window highlights the entry named here, which is how a test chooses the directory a
    // command works on.
    query_.ReferenceDir = entry;
    video::SetCursorShape(0x0607);
    Push(rec_, keys);
    uint16_t count = run.MatchCount();
    // The way the window was last left is handed to the next opening, as when a test opens it
    // again after kRedraw. outcome_ is reset first, so it still reads kContinue if the window ends
    // the program and the assignment in the lambda is not reached.
    const kyp::WindowOutcome previous = outcome_;
    outcome_ = kyp::WindowOutcome::kContinue;
    return ExitCodeOf([&] { outcome_ = kyp::SelectionWindow(Db(), query_, count, previous); });
  }

  // A command called as the window calls it: the window is opened on the
  // entry and left with a search key, its list window made current again,
  // then the command runs on the keys.  Returns the exit code (-1: none).
  int Command(const std::string& entry, void (*command)(const kyp::DirDatabase&, const kyp::SearchQuery&),
              const Keys& keys) {
    EXPECT_EQ(Window(entry, Typed("x")), -1);
    const int top = run.settings.PopupTop;
    // Window coordinates count from 1 and cell coordinates from 0. Columns 7 to 75 are therefore
    // cells 6 to 74, the 69 cells that the row helpers read, and with CurLine 1 the row top + 2 is
    // cell row top + 1.
    video::Window(7, top + 2, 75, top + run.settings.PopupHeight - 1);
    // The keys that opened and left the window are forgotten, so key 0 in KeyMoment is the first
    // one the command itself reads.
    rec_->moments.clear();
    Push(rec_, keys);
    return ExitCodeOf([&] { command(Db(), query_); });
  }

  // The command row as the screen shows it now.
  std::string LiveCommandRow() const {
    std::string s = CellText(run.settings.PopupTop + run.CurLine, 6, 69);
    // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole string
    // is erased and the result is empty.
    return s.erase(s.find_last_not_of(' ') + 1);
  }

  // The moment at which the k-th key (from 0) was delivered.
  int KeyMoment(int k) const {
    for (size_t i = 0; i < rec_->moments.size(); ++i) {
      // k is counted down at delivered keys alone, because && skips the decrement for empty polls.
      // With the flags false, true, false, true and k = 1, the result is index 3.
      if (rec_->moments[i].key && k-- == 0) return static_cast<int>(i);
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so an index still has to be
    // returned.
    ADD_FAILURE() << "fewer keys were read";
    return 0;
  }

  // The list window's part of the command row at moment k (from the end
  // when negative), blanks at the end dropped.
  std::string CommandRow(int k) const {
    const Moment& m = MomentAt(k);
    std::string s = CellText(m.cells, m.row, 6, 69);
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  uint8_t CommandRowAttr(int k, int column) const {
    const Moment& m = MomentAt(k);
    // Cells lie row by row, 80 to a row: row 3, column 6 is index 246.
    return m.cells[static_cast<size_t>(m.row * 80 + column)].attr;
  }
  const Moment& MomentAt(int k) const {
    const int n = static_cast<int>(rec_->moments.size());
    // Negative numbers count from the end: with 5 moments, -1 is index 4.
    const int at = k < 0 ? n + k : k;
    EXPECT_TRUE(at >= 0 && at < n) << "no moment " << k << " of " << n;
    // EXPECT does not stop the test, so an index outside the list is pulled back to its nearest
    // end: with 5 moments, 9 reads index 4.
    return rec_->moments[static_cast<size_t>(std::clamp(at, 0, std::max(0, n - 1)))];
  }

  // Every directory below drive c:, relative, sorted.
  std::vector<std::string> Disk() const {
    std::vector<std::string> dirs;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      if (e.is_directory()) dirs.push_back(fs::relative(e.path(), root_).string());
    }
    // The directory iterator promises no order, and the tests compare whole vectors, so both sides
    // have to be sorted.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
  }

  std::vector<uint8_t> FreshScan() {
    // The comparison scan works in the shared record buffer. What the command left there is saved
    // and put back, because the rescan test compares the buffer with the file after calling this.
    const auto saved = BufferBytes();
    auto image = ScanImage("c");
    LoadBuffer(saved);
    return image;
  }

  // A directory of programs put first on PATH; a script writes what it got.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = bin_.path() + "/" + name;
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    // Without the execute bits the script could not be started as a program.
    chmod(path.c_str(), 0755);
    return path;
  }
  // The directory replaces PATH instead of preceding it, so a tool the machine has installed
  // cannot stand in for a missing one. Scripts run this way must name other programs by full path.
  void OnlyScriptsOnPath() { setenv("PATH", bin_.path().c_str(), 1); }

  // Not owned: it is valid until the next SetBackend call replaces the screen.
  RecordingScreen* rec_ = nullptr;
  kyp::SearchQuery query_;  // what the window shows
  kyp::WindowOutcome outcome_ = kyp::WindowOutcome::kContinue;  // how it was last left
  std::vector<std::string> diskBefore_;
  std::vector<uint8_t> dbBefore_;
  std::string savedPath_;
  TempDir bin_;
  TempDir out_dir_;
};

// ------------------------------------------------- prompts and no change --

struct PromptCase {
  const char* name;
  std::string entry;
  Keys keys;                 // the command and its answers
  int moment;                // key read at which the prompt is checked
  std::string prompt;        // the command row then
  bool typing;               // cursor shown while the name is typed
  kyp::WindowOutcome result;  // how the window was left (kContinue: it went on)
};

// Refuses every command in the table at its prompt and expects the disk and the database bytes to
// stay as they were. Moment 1 is the delivery of the second key: key 0 is the Alt key that starts
// the command, so the row then shows the prompt with nothing typed yet.
TEST_F(WindowCommandsTest, PromptsStandOnTheHighlightedRowAndRefusalsChangeNothing) {
  const std::vector<PromptCase> cases = {
      {"make", "c:\\dos", {kAltM, kEsc}, 1, "Create c:\\dos\\" + kHiddenTail, true, kContinue},
      {"make on root", "c:\\", {kAltM, kEnter}, 1, "Create c:\\" + kHiddenTail, true, kContinue},
      {"make, name erased", "c:\\util", Typed("\x01") + Typed("ab") + Keys{kBackspace, kDel, kEnter},
       1, "Create c:\\util\\" + kHiddenTail, true, kContinue},
      {"rename, Esc after typing", "c:\\dos", Keys{kAltN} + Typed("xyz") + Keys{kEsc},
       1, "RENAME c:\\dos into " + kHiddenTail, true, kContinue},
      {"rename, empty", "c:\\util", {kAltN, kEnter}, 1, "RENAME c:\\util into " + kHiddenTail, true, kContinue},
      {"remove, N", "c:\\util", {kAltR, {'n'}}, 1, "REMOVE c:\\util (L/N/Y)", false, kContinue},
      {"remove, Esc", "c:\\dos\\temp", {kAltR, kEsc}, 1, "REMOVE c:\\dos\\temp (L/N/Y)", false, kContinue},
      {"rescan, N", "c:\\dos", {kAltS, {'n'}}, 1, "Scan c:\\dos recursively (Y/N)", false, kRedraw},
      {"rescan root, N at the second question", "c:\\", {kAltS, {'y'}, {'N'}}, 2,
       "Are you sure: kyp /add c would be MUCH faster (Y/N)", false, kRedraw},
      {"print, Esc", "c:\\dos", {kAltP, kEsc}, 1, "Print tree to: prn" + std::string(50, '.'), true, kContinue},
      {"print, empty target", "c:\\dos", {kAltP, kBackspace, kBackspace, kBackspace, kEnter}, 1,
       "Print tree to: prn" + std::string(50, '.'), true, kContinue},
  };
  int n = 0;
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDriveC("p" + std::to_string(++n));
    Prepare();
    rec_->moments.clear();
    // The extra Esc tells the two endings apart. A window that went on takes it and exits with
    // kEscape, while a refused rescan returns kRedraw at once and leaves it unread, giving -1.
    const int code = Window(c.entry, c.keys + Keys{kEsc});
    const int at = KeyMoment(c.moment);
    EXPECT_EQ(CommandRow(at), c.prompt);
    EXPECT_EQ(CommandRowAttr(at, 6), run.BarColours()) << "the row is an input bar";
    // The saved shape is the visible cursor. It must be there while a name is typed and absent at
    // a yes/no question, so equality has to match the flag in both directions.
    EXPECT_EQ(MomentAt(at).cursor == run.SavedCursorShape, c.typing);
    if (c.result == kContinue) {
      EXPECT_EQ(code, kyp::ExitCode::kEscape) << "the window went on and took the closing Esc";
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(outcome_, c.result);
    }
    EXPECT_EQ(Disk(), diskBefore_);
    EXPECT_EQ(FileBytes(), dbBefore_);
    // Make and rename clear LocalMode themselves, and a question answered with N or Esc leaves it
    // at 0. A refused rescan returns before the line that would set it to 1.
    EXPECT_EQ(run.settings.LocalMode, 0);
    // The file is closed while its drive still is the current one, as the next case sets up
    // another.
    Db().DatabaseFile.Close();
  }
}

// ------------------------------------------------------ commands that act --

struct ActCase {
  const char* name;
  std::string entry;
  Keys keys;
  std::vector<std::string> made, gone;  // on disk, relative to c:
  kyp::WindowOutcome result;
};

TEST_F(WindowCommandsTest, MakeRenameAndRemoveChangeDiskAndDatabaseTogether) {
  // Names are folded to lower case, so NewOne arrives on disk as newone. In a full field a further
  // letter overwrites the last one: 13 letters a to m leave abcdefghijk and m. Byte A2h of code
  // page 437 becomes the two UTF-8 bytes C3h B3h in the host name.
  const std::vector<ActCase> cases = {
      {"make below dos", "c:\\dos", Keys{kAltM} + Typed("NewOne") + Keys{kEnter},
       {"dos/newone"}, {}, kRedraw},
      {"make on the root", "c:\\", Keys{kAltM} + Typed("top") + Keys{kEnter},
       {"top"}, {}, kRedraw},
      {"13th character replaces the 12th", "c:\\util",
       Keys{kAltM} + Typed("abcdefghijklm") + Keys{kEnter},
       {"util/abcdefghijkm"}, {}, kRedraw},
      {"rename", "c:\\dos", Keys{kAltN} + Typed("sys") + Keys{kEnter},
       {"sys", "sys/temp"}, {"dos", "dos/temp"}, kRedraw},
      // Letters of the upper half of code page 437 are name characters.
      {"rename to an accented name", "c:\\dos",
       Keys{kAltN} + Typed("bart\xA2k") + Keys{kEnter},
       {"bart\xC3\xB3k", "bart\xC3\xB3k/temp"}, {"dos", "dos/temp"}, kRedraw},
      {"remove, Y", "c:\\util", {kAltR, {'y'}}, {}, {"util"}, kRemoved},
  };
  int n = 0;
  for (const ActCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDriveC("a" + std::to_string(++n));
    Prepare();
    EXPECT_EQ(Window(c.entry, c.keys), -1);
    EXPECT_EQ(outcome_, c.result);
    std::vector<std::string> expected = diskBefore_;
    // Names in gone must be present in the baseline, since erase may not be given the end
    // iterator. Renaming dos to sys takes out dos and dos/temp, adds sys and sys/temp, and the
    // sort restores the order that Disk() returns.
    for (const auto& g : c.gone) expected.erase(std::find(expected.begin(), expected.end(), g));
    expected.insert(expected.end(), c.made.begin(), c.made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Disk(), expected);
    // The comparison is byte for byte, so a record in the wrong place fails as well as a missing
    // one.
    EXPECT_EQ(FileBytes(), FreshScan()) << "the database follows the disk";
    EXPECT_EQ(run.settings.LocalMode, 0);
    EXPECT_EQ(CurrentDirectory(), "c:\\") << "back in the start directory";
    Db().DatabaseFile.Close();
  }
}

// The command leaves the query alone (it has none) and says how the window
// goes on.
TEST_F(WindowCommandsTest, MakeOnItsOwnAsksForAFullRedraw) {
  Prepare();
  // No window is running here to fill in the highlighted path and its row, so the test supplies
  // both, and the queued keys hold just the name and Enter.
  run.CommandPath = "c:\\dos";
  run.CurLine = 1;
  Push(rec_, Typed("inner") + Keys{kEnter});
  EXPECT_EQ(kyp::MakeDirectoryCommand(Db()), kRedraw);
  EXPECT_TRUE(fs::is_directory(root_ + "/dos/inner"));
  EXPECT_EQ(FileBytes(), FreshScan());
}

struct RemoveCase {
  const char* answer;
  uint8_t key;
  std::string row;  // the command row afterwards ("": the window went on)
  bool staysOnDisk;
  bool leavesDatabase;
  uint8_t localMode;
};

// Covers the three answers to the removal question: Y deletes on disk and in the database, L drops
// just the database record, N leaves both alone.
TEST_F(WindowCommandsTest, RemoveAnswers) {
  const std::vector<RemoveCase> cases = {
      {"Y", 'y', "c:\\util REMOVED", false, true, 0},
      {"L", 'L', "c:\\util LOCALLY REMOVED", true, true, 1},
      {"N", 'N', "", true, false, 0},
  };
  int n = 0;
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.answer);
    FreshDriveC("r" + std::to_string(++n));
    Prepare();
    // Starting from 1 shows that Y and N really put the flag back to 0. A value left over from an
    // earlier local action would otherwise turn Y into a local removal.
    run.settings.LocalMode = 1;
    // The last Esc is needed for N alone, where the window goes on and must be ended. After Y or L
    // the window has already returned.
    const int code = Window("c:\\util", {kAltR, {c.key}, kEsc});
    if (c.row.empty()) {
      EXPECT_EQ(code, kyp::ExitCode::kEscape) << "the window went on";
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(outcome_, kRemoved);
      // The frame stays and the row keeps what the command wrote.
      EXPECT_EQ(LiveCommandRow(), c.row);
    }
    EXPECT_EQ(fs::is_directory(root_ + "/util"), c.staysOnDisk);
    const auto paths = Paths(FileBytes());
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "c:\\util") == 0, c.leavesDatabase);
    // The scanned drive has five directories, root included, so one removal leaves four.
    EXPECT_EQ(paths.size(), c.leavesDatabase ? 4u : 5u) << "nothing else goes";
    EXPECT_EQ(run.settings.LocalMode, c.localMode);
    Db().DatabaseFile.Close();
  }
}

TEST_F(WindowCommandsTest, RemovingADirectoryThatHoldsFilesFailsOnTheRow) {
  Prepare();
  EXPECT_EQ(Window("c:\\full", {kAltR, {'Y'}}), -1);
  // RemoveCommand reports kRemoved even when the removal fails. The failure shows on the row
  // alone, where the marks are written between the path and the closing word.
  EXPECT_EQ(outcome_, kRemoved);
  EXPECT_EQ(LiveCommandRow(), "c:\\full [not empty] ** NOT ** REMOVED");
  EXPECT_EQ(Disk(), diskBefore_);
  EXPECT_EQ(FileBytes(), dbBefore_);
}

// ------------------------------------------------------ deep entries --

// lvl01-abcdef ... lvl19-abcdef on disk (c:\...\lvl19-abcdef is 249
// characters), with end55 below it (255), scanned; the list holds the
// entries from 70 characters on.
class DeepWindowTest : public WindowCommandsTest {
 protected:
  void PrepareDeep() {
    std::string rel;
    // Each level name is 12 characters and the separator adds one, so level k has a path of 2 +
    // 13k characters: 15 at level 1 and 249 at level 19. Adding \end55 makes 255.
    for (int k = 1; k <= 19; ++k) rel += std::string(k > 1 ? "/" : "") + "lvl" + (k < 10 ? "0" : "") + std::to_string(k) + "-abcdef";
    deepest_ = rel;
    MakeTree(root_, {rel + "/end55"});
    NewScreen();
    Start();
    OpenScannedDatabase();
    kyp::InitScreen();
    run.MatchList.assign(1, 0);
    for (const DirRec& r : DecodeDirs(BufferBytes())) {
      // Level 5 has 67 characters and level 6 has 80, so the list holds levels 6 to 19 and end55,
      // 15 entries.
      if (r.path.size() >= 70) {
        run.MatchList.push_back(r.offset);
        paths_.push_back(r.path);
      }
    }
    run.settings.DrawnEntryCount = 0;
    run.settings.GraphicPaths = 1;
    run.DriveGroups = {{'c', 1}};
    query_ = kyp::SearchQuery();
    outcome_ = kyp::WindowOutcome::kContinue;
    diskBefore_ = Disk();
    dbBefore_ = FileBytes();
  }
  std::string deepest_;              // host path of level 19, relative to c:
  std::vector<std::string> paths_;   // the listed entries, in list order
};

TEST_F(DeepWindowTest, EveryListedEntryShowsItsName) {
  PrepareDeep();
  ASSERT_EQ(paths_.back().size(), 255u);
  EXPECT_EQ(Window(paths_.back(), {kEsc}), 7);
  const Moment& m = MomentAt(0);
  // The highlighted last entry gives the position of the first: with 15 entries and the last on
  // row 16, the first is on row 2.
  const int top = m.row - static_cast<int>(paths_.size()) + 1;  // the last entry is highlighted
  for (size_t i = 0; i < paths_.size(); ++i) {
    const int row = top + static_cast<int>(i);
    const std::string line = CellText(m.cells, row, 6, 69);
    const std::string name = paths_[i].substr(paths_[i].rfind('\\') + 1);
    // Long paths may be shortened on the row, so the check asks for the last component alone,
    // which is what tells the entries apart.
    EXPECT_NE(line.find(name), std::string::npos) << paths_[i] << " shown as " << line;
    EXPECT_EQ(line.back(), ' ') << "the frame's column stays free: " << line;
  }
}

// Works at the 255-character limit from both sides: new55 below level 19 gives 249 + 1 + 5 = 255
// and is made, new666 gives 256 and is refused. A refusal still returns kRedraw, with the mark
// left at the end of the row.
TEST_F(DeepWindowTest, DeepEntriesAreMadeRenamedAndRemoved) {
  struct Case {
    const char* name;
    std::string entry;
    Keys keys;
    std::string prompt;  // the command row before the answer, as it begins
    std::string after;   // how the row ends afterwards (a mark never wraps)
    std::vector<std::string> made, gone;  // relative to level 19
    kyp::WindowOutcome result;
  };
  // The shortened form of level 19 is 45 characters. In the create prompt that makes 7 + 45 + 1 +
  // 12 = 65, and one more level of 13 would pass the 68 that the row has room for.
  const std::string level19 = "c:\\...\\lvl17-abcdef\\lvl18-abcdef\\lvl19-abcdef";
  const std::vector<Case> cases = {
      {"make the longest", "", Keys{kAltM} + Typed("new55") + Keys{kEnter},
       "Create " + level19 + "\\............", "\\new55.......", {"new55"}, {}, kRedraw},
      {"make one too deep", "", Keys{kAltM} + Typed("new666") + Keys{kEnter},
       "Create " + level19 + "\\............", " ** NOT created **", {}, {}, kRedraw},
      {"rename", "\\end55", Keys{kAltN} + Typed("end44") + Keys{kEnter},
       "RENAME c:\\...\\lvl18-abcdef\\lvl19-abcdef\\end55 into ", " into end44.......", {"end44"}, {"end55"}, kRedraw},
      {"rename one too long", "\\end55", Keys{kAltN} + Typed("end666") + Keys{kEnter},
       "RENAME c:\\...\\lvl18-abcdef\\lvl19-abcdef\\end55 into ", " ** NOT renamed **", {}, {}, kRedraw},
      {"remove", "\\end55", {kAltR, {'y'}}, "REMOVE " + level19 + "\\end55 (L/N/Y)",
       "c:\\...\\lvl18-abcdef\\lvl19-abcdef\\end55 REMOVED", {}, {"end55"}, kRemoved},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDriveC("deep" + std::to_string(++n));
    PrepareDeep();
    rec_->moments.clear();
    // PrepareDeep appends to paths_ without clearing it, so entries are picked from the end. The
    // last one is end55 and the one before it is level 19, to which the case adds its own tail.
    const std::string entry = paths_[paths_.size() - 2] + c.entry;  // level 19 or end55
    EXPECT_EQ(Window(entry, c.keys), -1);
    EXPECT_EQ(outcome_, c.result);
    const std::string prompt = CommandRow(KeyMoment(1));
    EXPECT_TRUE(prompt.starts_with(c.prompt)) << prompt;
    // The row is 69 cells wide and the last one stays blank beside the frame, which leaves 68 for
    // text.
    EXPECT_LE(prompt.size(), 68u) << prompt;
    const std::string row = LiveCommandRow();
    EXPECT_TRUE(row.ends_with(c.after)) << row;
    EXPECT_LE(row.size(), 68u) << row;
    std::vector<std::string> expected = diskBefore_;
    for (const auto& g : c.gone) expected.erase(std::find(expected.begin(), expected.end(), deepest_ + "/" + g));
    for (const auto& m : c.made) expected.push_back(deepest_ + "/" + m);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Disk(), expected);
    EXPECT_EQ(FileBytes(), FreshScan()) << "the database follows the disk";
    Db().DatabaseFile.Close();
  }
}

// ------------------------------------------------------------- rescan --

TEST_F(WindowCommandsTest, RescanTakesInWhatChangedBehindKypsBack) {
  struct Case {
    const char* name;
    std::string entry;
    Keys keys;
  };
  const std::vector<Case> cases = {
      {"a directory", "c:\\dos", {kAltS, {'y'}}},
      {"a drive root, both questions", "c:\\", {kAltS, {'Y'}, {'y'}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDriveC("s" + std::to_string(++n));
    Prepare();
    fs::remove(root_ + "/dos/temp");
    // The changes go straight to the host disk, past the commands, so the database knows nothing
    // of them until the rescan.
    MakeTree(root_, {"dos/new/deeper", "dos/alpha", "later"});
    // Starting from 0 shows that the 1 found afterwards was set by the rescan itself.
    run.settings.LocalMode = 0;
    EXPECT_EQ(Window(c.entry, c.keys), -1);
    EXPECT_EQ(outcome_, kRedraw);
    auto fresh = FreshScan();
    if (c.entry == "c:\\dos") {
      // Outside the rescanned subtree nothing is learnt.
      auto paths = Paths(fresh);
      // c:\later lies beside dos, not below it, so a rescan of dos must leave it unknown while the
      // full scan finds it.
      paths.erase(std::find(paths.begin(), paths.end(), "c:\\later"));
      EXPECT_EQ(Paths(FileBytes()), paths);
    } else {
      EXPECT_EQ(FileBytes(), fresh);
    }
    EXPECT_EQ(BufferBytes(), FileBytes()) << "the whole buffer was saved";
    EXPECT_EQ(run.settings.LocalMode, 1);
    EXPECT_TRUE(fs::is_directory(root_ + "/dos/new/deeper")) << "the disk is only read";
    Db().DatabaseFile.Close();
  }
}

// The rescan leaves KYP_SKIP names unentered, as a scan of the drive does.
TEST_F(WindowCommandsTest, RescanRecordsButDoesNotEnterSkippedNames) {
  Prepare();
  MakeTree(root_, {"util/node_modules/pkg/deep", "util/lib/node_modules/x", "util/lib/src", "util/a.egg-info/b"});
  setenv("KYP_SKIP", "node_modules;*.egg-info", 1);
  // Clearing the flag makes the list be read again, now with the value just set. Otherwise names
  // read earlier could stay in force.
  run.SkipNamesRead = false;
  run.settings.LocalMode = 0;
  EXPECT_EQ(Window("c:\\util", {kAltS, {'y'}}), -1);
  unsetenv("KYP_SKIP");
  // The expectation comes from the test's own model of a scan, not from another kyp scan, so a
  // skipping error shared by both scans could not hide.
  const std::vector<std::string> expected = ModelScan(root_, "c:", {"node_modules;*.egg-info", false});
  EXPECT_EQ(Paths(FileBytes()), expected);
  // These two checks are on the model: a skipped directory is itself listed and what lies below it
  // is not. They keep the comparison above from agreeing on the wrong rule.
  EXPECT_NE(std::find(expected.begin(), expected.end(), "c:\\util\\lib\\node_modules"), expected.end());
  EXPECT_EQ(std::find(expected.begin(), expected.end(), "c:\\util\\node_modules\\pkg"), expected.end());
  Db().DatabaseFile.Close();
}

// -------------------------------------------------------------- print --

class PrintTest : public WindowCommandsTest {
 protected:
  // c:\, c:\dos, c:\dos\temp, c:\util: the tree drawn with graphics.
  void PrepareTree() {
    MakeTree(root_, {"dos/temp", "util"});
    NewScreen();
    Start();
    OpenScannedDatabase();
    kyp::InitScreen();
    run.MatchList = {0};
    for (const DirRec& r : DecodeDirs(BufferBytes())) run.MatchList.push_back(r.offset);
    run.settings.DrawnEntryCount = 0;
    run.DriveGroups = {{'c', 1}};
  }
  Keys ToTarget(const std::string& target) {
    // The target field starts out holding prn, and three backspaces clear it before the new target
    // is typed.
    return Keys{kBackspace, kBackspace, kBackspace} + Typed(target) + Keys{kEnter};
  }
  // Built from root_ when the fixture is constructed. A test that moves to a new drive directory
  // has to set it again.
  std::string listing_ = root_ + "/tree.txt";
};

// The listing is host text: UTF-8 and LF.
const std::string kGraphicTree = "c:\\\n\u251C\u2500 dos\n\u2502  \u2514\u2500\u2500 temp\n\u2514\u2500 util\n";
const std::string kPlainTree = "c:\\\nc:\\dos\nc:\\dos\\temp\nc:\\util\n";

TEST_F(PrintTest, ListGoesToAFileOneEntryPerLine) {
  struct Case {
    uint8_t graphics, upper;
    std::string content;
  };
  const std::vector<Case> cases = {
      {0, 0, kPlainTree},
      {1, 0, kGraphicTree},
      {1, 1, "C:\\\n\u251C\u2500 DOS\n\u2502  \u2514\u2500\u2500 TEMP\n\u2514\u2500 UTIL\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    FreshDriveC("g" + std::to_string(++n));
    listing_ = root_ + "/tree.txt";
    PrepareTree();
    run.settings.GraphicPaths = c.graphics;
    run.settings.UpperCaseDisplay = c.upper;
    // No question for a new file: Enter is the last key there is.
    EXPECT_EQ(Command("c:\\dos", kyp::PrintCommand, ToTarget("c:\\Tree.txt")), -1);
    EXPECT_EQ(ReadFile(listing_), c.content);
    // The label takes 15 cells and the target field 53, here 11 characters and 42 dots, which
    // fills the 68 usable cells. The file name typed as Tree.txt shows in lower case.
    EXPECT_EQ(LiveCommandRow(), "Writing to     c:\\tree.txt" + std::string(42, '.'));
    Db().DatabaseFile.Close();
  }
}

TEST_F(PrintTest, AnExistingFileIsOverwrittenOnlyWhenConfirmed) {
  PrepareTree();
  for (const uint8_t answer : {'n', 'y'}) {
    SCOPED_TRACE(answer);
    // The old content is written anew for both answers, so the second round does not depend on the
    // first.
    WriteFile(listing_, "old content");
    run.settings.LocalMode = 1;
    const auto keys = ToTarget("tree.txt") + Keys{{answer}};
    EXPECT_EQ(Command("c:\\util", kyp::PrintCommand, keys), -1);
    // The answer is the last key, so its moment shows the question. Three backspaces, eight
    // letters, Enter and the answer make 13 keys, and the answer is number 12 from 0.
    const int ask = KeyMoment(static_cast<int>(keys.size()) - 1);
    EXPECT_EQ(CommandRow(ask), "Overwrite?     tree.txt" + std::string(45, '.'));
    EXPECT_EQ(ReadFile(listing_), answer == 'y' ? kGraphicTree : "old content");
    EXPECT_EQ(run.settings.LocalMode, 0);
  }
}

TEST_F(PrintTest, EscWhileWritingStopsTheListing) {
  PrepareTree();
  run.settings.GraphicPaths = 0;
  // Esc is already waiting when the writing begins, and it is noticed after the first line. The q
  // behind it must be swallowed too, or the window would take it as a search key.
  EXPECT_EQ(Command("c:\\util", kyp::PrintCommand, ToTarget("tree.txt") + Keys{kEsc, {'q'}}), -1);
  EXPECT_EQ(ReadFile(listing_), "c:\\\n");
  EXPECT_EQ(LiveCommandRow(), "Aborted        tree.txt" + std::string(45, '.'));
  EXPECT_FALSE(video::KeyPressed()) << "the keys typed meanwhile are read";
}

TEST_F(PrintTest, PrinterIsThePrintCommandOnPath) {
  PrepareTree();
  OnlyScriptsOnPath();
  for (const std::string command : {"lpr", "lp"}) {
    SCOPED_TRACE(command);
    const std::string printed = out_dir_.path() + "/" + command;
    // In the first round there is nothing to delete. In the second the lpr script goes, so lp is
    // found as the fallback.
    fs::remove(bin_.path() + "/lpr");
    // The script stores its standard input, which is where the listing arrives. It calls cat by
    // full path because PATH holds nothing but the scripts.
    Script(command, "/bin/cat > '" + printed + "'");
    // The field starts with prn; Enter prints at once, without a question.
    EXPECT_EQ(Command("c:\\dos", kyp::PrintCommand, {kEnter}), -1);
    EXPECT_EQ(ReadFile(printed), kGraphicTree);
  }
}

TEST_F(PrintTest, TargetsThatCannotBeCreatedSayErrorOpening) {
  PrepareTree();
  OnlyScriptsOnPath();  // no lpr, no lp
  struct Case {
    const char* name;
    Keys keys;
  };
  const std::vector<Case> cases = {
      {"printer without a print command", {kEnter}},
      {"missing folder", Keys{kBackspace, kBackspace, kBackspace} + Typed("c:\\nothere\\list.txt") +
                             Keys{kEnter}},
      {"a directory", Keys{kBackspace, kBackspace, kBackspace} + Typed("c:\\dos") + Keys{kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Command("c:\\dos", kyp::PrintCommand, c.keys), -1);
    // The first 15 cells are the label. The target behind it differs from case to case and is not
    // compared.
    EXPECT_EQ(LiveCommandRow().substr(0, 15), "Error opening  ");
  }
  EXPECT_FALSE(fs::exists(root_ + "/nothere"));
  EXPECT_TRUE(fs::is_directory(root_ + "/dos/temp"));
}

// ---------------------------------------------------------- ReadName --

struct NameCase {
  const char* name;
  int capacity;
  Keys keys;  // Enter or Esc last
  std::string text;
  uint8_t ending;
};

TEST_F(WindowCommandsTest, ReadNameEditsOneLine) {
  // A name field (capacity 12) drops characters that names may not hold, while the target field
  // (53) takes them and starts with prn. When that field is full, prn and 49 x stay and the last
  // cell ends as q, again 53 characters.
  const std::vector<NameCase> cases = {
      {"folded, allowed characters only", 12, Typed("Ab?c:d\\e*f ") + Keys{kEnter}, "abcdef", 0x0D},
      {"the punctuation names may hold", 12, Typed("!#$%&'()-_@^.9") + Keys{kEnter},
       "!#$%&'()-_@9", 0x0D},
      {"function and arrow keys do nothing", 12, Keys{kF1, kUp} + Typed("x") + Keys{kEsc},
       "x", 0x1B},
      {"backspace and Del", 12, Typed("abc") + Keys{kBackspace, kDel} + Typed("z") + Keys{kEnter},
       "az", 0x0D},
      {"backspace on empty", 12, Keys{kBackspace, kEnter}, "", 0x0D},
      {"target field takes any character", 53, Typed("A:\\?*") + Keys{kEnter}, "prna:\\?*", 0x0D},
      {"full target: last character replaced", 53, Typed(std::string(60, 'x') + "Q") + Keys{kEnter},
       "prn" + std::string(49, 'x') + "q", 0x0D},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    kyptest::FreshRun();
    NewScreen();
    kyp::InitScreen();
    video::EnterPopup();
    video::Window(1, 1, 80, 25);
    video::GotoXY(5, 3);
    // The current and the saved cursor shape differ on purpose, so the checks can tell the cursor
    // being shown for typing from it being hidden again afterwards.
    video::SetCursorShape(0x2607);
    run.SavedCursorShape = 0x0607;
    Push(rec_, c.keys);
    const std::optional<std::string> name = kyp::ReadName(c.capacity);
    EXPECT_EQ(name.has_value(), c.ending == kEnter.ch) << "Esc gives no name";
    if (name) {
      EXPECT_EQ(*name, c.text);
    }
    EXPECT_EQ(video::GetCursorShape(), 0x2607) << "hidden again";
    EXPECT_EQ(rec_->moments.front().cursor, 0x0607) << "shown while typing";
    // The field after the last key: text, then dots to the capacity.
    const std::string dots(static_cast<size_t>(c.capacity) - c.text.size(), '.');
    std::string field = c.text + dots;
    // GotoXY(5,3) is cell row 2, column 4. Two cells past the field are read as well, so a field
    // drawn too long fails: for az that is 2 letters, 10 dots and 2 blanks.
    EXPECT_EQ(CellText(2, 4, static_cast<int>(field.size()) + 2), field + "  ");
    video::LeavePopup();
  }
}

// ------------------------------------------------------------ AskKey --

struct AskCase {
  const char* name;
  uint8_t extra;
  Keys keys;
  uint8_t answer;
  uint8_t localMode;
  size_t keysLeft;
};

// AskKey folds letters to upper case, ignores keys it does not accept and returns Esc for N. It
// also settles LocalMode, which becomes 1 for the answer L and 0 for Y or Esc.
TEST_F(WindowCommandsTest, AskKeyAcceptsYesNoEscAndItsLetter) {
  const std::vector<AskCase> cases = {
      {"y", 'L', Typed("y"), 'Y', 0, 0},
      {"other letters wait", 'L', Typed("xqY"), 'Y', 0, 0},
      {"n is Esc", 'L', Typed("n"), 0x1B, 0, 0},
      {"Esc", 'Y', {kEsc}, 0x1B, 0, 0},
      {"the extra letter, lower case", 'L', Typed("l"), 'L', 1, 0},
      {"L is not accepted without asking for it", 'Y', Typed("ly"), 'Y', 0, 0},
      {"answer ends the reading", 'Y', Typed("yn"), 'Y', 0, 1},
      // An extended key is 0 and then its scan code, each taken as typed:
      // Up (48h, "H") is ignored, keypad + (4Eh, "N") answers no.
      {"extended key ignored", 'L', Keys{kUp} + Typed("L"), 'L', 1, 0},
      {"scan code read as a character", 'L', {{0, 0x4E}}, 0x1B, 0, 0},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    kyptest::FreshRun();
    NewScreen();
    kyp::InitScreen();
    video::EnterPopup();
    video::Window(1, 1, 80, 25);
    video::GotoXY(3, 5);
    // Set to 1 beforehand, so the cases that expect 0 prove that the answer cleared it.
    run.settings.LocalMode = 1;
    Push(rec_, c.keys);
    EXPECT_EQ(kyp::AskKey("Sure? ", c.extra), c.answer);
    EXPECT_EQ(run.settings.LocalMode, c.localMode);
    EXPECT_EQ(CellText(4, 2, 6), "Sure? ");
    EXPECT_EQ(video::KeyPressed(), c.keysLeft > 0) << "keys after the answer stay unread";
    video::LeavePopup();
  }
}

// --------------------------------------------------- external program --

struct ExternalCase {
  const char* name;
  std::string program;     // ExternalProgram, padded as the setting is
  std::string parameters;  // ExternalParameters
  std::string args;        // what the program got, one per line
};

TEST_F(WindowCommandsTest, ExternalProgramGetsTheHighlightedDirectory) {
  Prepare();
  const std::string got = out_dir_.path() + "/args";
  // The script writes one argument per line, so the file shows how the parameter text was split as
  // well as what it held.
  Script("df", "printf '%s\\n' \"$@\" > '" + got + "'");
  // The script directory goes in front of the old PATH, so df is found here before the system's
  // own program of that name.
  setenv("PATH", (bin_.path() + ":" + savedPath_).c_str(), 1);
  const std::string dos = root_ + "/dos";
  // The setting DF.COM, padded with blanks, has to find the script df. The first %dir% becomes the
  // host path and a second one is passed on as it stands. Runs of blanks separate arguments, so "
  // -a  b " gives two.
  const std::vector<ExternalCase> cases = {
      {"as shipped", "DF.COM      ", "%dir%" + std::string(27, ' '), dos + "\n"},
      {"first %dir% only", "df", "-v %dir% %dir%", "-v\n" + dos + "\n%dir%\n"},
      {"no %dir%: passed unchanged", "DF.COM", " -a  b ", "-a\nb\n"},
  };
  for (const ExternalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, output from the case before could pass for that of a program that did not run.
    fs::remove(got);
    run.settings.ExternalProgram.Assign(c.program);
    run.settings.ExternalParameters.Assign(c.parameters);
    rec_->lineOutput.clear();
    // The key after Alt-E is the one that the prompt on the normal screen waits for.
    EXPECT_EQ(Window("c:\\dos", {kAltE, Key{'x'}}), -1);
    EXPECT_EQ(outcome_, kRedraw);
    EXPECT_EQ(ReadFile(got), c.args);
    EXPECT_EQ(run.settings.PopupTop, 0) << "the window was closed for the program";
    EXPECT_EQ(video::GetCursorShape(), run.SavedCursorShape);
    EXPECT_NE(rec_->lineOutput.find("[press a key]"), std::string::npos) << rec_->lineOutput;
    EXPECT_FALSE(video::KeyPressed()) << "the key was taken before the window came back";
    // The screen the window comes back over no longer asks for the key.
    std::string shown;
    // The rows are joined into one text, so a prompt left standing on any of the 25 would be
    // found.
    for (int y = 1; y <= 25; ++y) shown += RowText(y) + "\n";
    EXPECT_EQ(shown.find("[press a key]"), std::string::npos) << shown;
  }
}

TEST_F(WindowCommandsTest, MissingExternalProgramOnlyRedraws) {
  Prepare();
  OnlyScriptsOnPath();
  run.settings.ExternalProgram.Assign("nothere.exe ");
  rec_->lineOutput.clear();
  EXPECT_EQ(Window("c:\\dos", {kAltE}), -1);
  EXPECT_EQ(outcome_, kRedraw);
  EXPECT_EQ(run.settings.PopupTop, 0);
  EXPECT_EQ(rec_->lineOutput.find("[press a key]"), std::string::npos) << "nothing ran, nothing to read";
  EXPECT_EQ(out_, "");
  // Opened again, the window draws afresh.
  EXPECT_EQ(Window("c:\\dos", {kEnter}), -1);
  // The window above was opened with kRedraw as its previous outcome and PopupTop at 0, so a
  // nonzero value shows that it placed and drew its frame again.
  EXPECT_NE(run.settings.PopupTop, 0);
  EXPECT_EQ(outcome_, kChosen);
}

}  // namespace
}  // namespace kyptest
