// The whole search over databases scanned from temporary trees.
#include "kyp/matching/best_match.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/window/selection_window.h"
#include "platform/bios_keys.h"
#include "platform/dos.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kyp::run;
using Paths = std::vector<std::string>;

// What the recording window saw and what it answers.
struct WindowScript {
  // Counts window openings since the script was last reset. Tests expect 0 where the search must
  // take a single candidate without asking, and 1 where it must ask.
  int calls = 0;
  std::vector<std::string> lastEntries;  // plain paths of the listed entries
  std::string lastSearch;                // the fragment, as the window's field shows it
  uint16_t choice = 0;                   // 0: the user pressed Esc
};
// Global because SelectionWindowHook is a plain function pointer: its target has nowhere else to
// find the script or leave its notes. Loops over cases assign a fresh WindowScript, or calls and
// lastEntries of the previous case would still be there.
WindowScript window;

// On entry count is the number of candidates; on return it is the chosen MatchList index.
// SearchPass takes an index above the number it passed in as no choice, so a script must keep
// choice within the listed entries.
kyp::WindowOutcome RecordingWindow(kyp::DirDatabase& db, kyp::SearchQuery& query, uint16_t& count,
                                   kyp::WindowOutcome) {
  ++window.calls;
  window.lastEntries.clear();
  // MatchList is counted from 1; element 0 is a placeholder.
  for (uint16_t i = 1; i <= count; ++i) {
    window.lastEntries.push_back(kyp::RecordPath(db, run.MatchList[i]));
  }
  // Rebuilds the search from its parsed parts. The first character is the drive, "*" meaning all
  // drives, so a plain "abc" gives "*abc". A second "*" stands for MatchAnywhere and a closing
  // backslash for SubdirMode: "d:*abc\" gives "d*abc\".
  window.lastSearch = std::string(1, static_cast<char>(query.SearchDrive)) +
                      (query.MatchAnywhere ? "*" : "") + query.SearchString +
                      (run.settings.SubdirMode != 0 ? "\\" : "");
  // Ends the run the way Esc does; ExitCodeOf then reports 7. A test that leaves choice at 0
  // therefore also fails on its exit code when a window opens that it did not expect.
  if (window.choice == 0) dos::Terminate(7);
  count = window.choice;
  return kyp::WindowOutcome::kChosen;
}

// Trees on c: and d: scanned into the real database file, and a selection
// window that records what it was asked to show.
class BestMatchTest : public kyptest::RunTest {
 protected:
  BestMatchTest() : RunTest({.driveD = true}) {}
  void SetUp() override {
    RunTest::SetUp();
    window = WindowScript{};
    kyp::SelectionWindowHook = &RecordingWindow;
    // The names are picked for their overlaps: three on c: begin with "doc", and d: has a "doc" of
    // its own, so that one name exists twice. "verylongname" is exactly twelve characters, the
    // longest fragment kept. With the root, c: gives eight entries, a number some tests count on.
    kyptest::MakeTree(C(), {"bin/tools", "doc", "docs", "doctools", "util", "verylongname"});
    kyptest::MakeTree(D(), {"doc", "work/src"});
  }
  void TearDown() override {
    // The hook outlives the fixture, so the real window has to be put back for whatever runs next
    // in the process.
    kyp::SelectionWindowHook = &kyp::SelectionWindow;
    RunTest::TearDown();
  }

  // Scans the drives into c:\kyp.idx, as "kyp /create <drives>" would.
  void Scan(const std::string& drives) {
    Start();
    kyptest::FreshRun();
    // Replaces the whole file, history included: after a Scan, FileHistory() is empty until a
    // search records something.
    kyptest::WriteBytes(DatabaseHostPath(), ScanImage(drives));
  }

  // A new run started in the host folder cwd, the database loaded; the
  // settings may then be changed before Search().
  void Begin(const std::string& cwd) {
    kyptest::StartIn(Drives(), cwd);
    kyptest::FreshRun();
    // Both start out equal, as in a run whose start directory was not reached through a link.
    // PrepareSearch may later change CurrentDirKey alone.
    run.StartDir = CurrentDirectory();
    run.CurrentDirKey = run.StartDir;
    OpenDatabaseReadWrite();
    kyp::LoadDatabase(kyptest::Db());
  }

  // The search for a command tail; the exit code, -1 when it returned.
  int Search(const std::string& commandTail) {
    // The search reads its fragment from the first parameter of this tail. Clearing out_ first
    // makes sure that a message found afterwards comes from this search and not from an earlier
    // case.
    run.CommandTail = commandTail;
    out_.clear();
    return kyptest::ExitCodeOf([] { kyp::ChangeToBestMatch(kyptest::Db()); });
  }

  // Begin and Search in one; the current directory afterwards.
  std::string Go(const std::string& cwd, const std::string& commandTail, int expectedCode = -1) {
    // Leaves no room between Begin and Search to change a setting; tests that need one call the
    // two themselves. The database file is closed before returning, so the next step can read or
    // replace it.
    Begin(cwd);
    EXPECT_EQ(Search(commandTail), expectedCode) << commandTail << ": " << out_;
    kyptest::Db().DatabaseFile.Close();
    return Current();
  }

  // Lowered because the expected paths in the tests are all written in lower case.
  static std::string Current() { return kyp::Lower(dos::FullPath(".")); }

  // Paths of the history in the database file, most recent first.
  std::vector<std::string> FileHistory() {
    // Loads the file over the records in memory, so what is checked is what was really saved.
    // Whatever the last run held in the buffer is lost, and a test has to call Begin before it
    // searches again.
    kyptest::LoadBuffer(FileBytes());
    std::vector<std::string> paths;
    // History records are five bytes each and run to the end of the used part. With two entries
    // the start lies ten bytes before UsedSize and the loop runs twice; without history it does
    // not run at all.
    for (uint32_t p = kyp::FindHistoryStart(kyptest::Db()); p + 5 <= kyptest::Db().UsedSize; p += 5) {
      paths.push_back(kyp::RecordPath(kyptest::Db(), static_cast<uint16_t>(p)));
    }
    return paths;
  }
};

TEST_F(BestMatchTest, FragmentsLeadToOneDirectoryOrToTheWindow) {
  struct Case {
    const char* tail;
    bool exact;
    std::string landsIn;  // empty: the window opens with `listed`
    Paths listed;
  };
  // Some rows traced: "*oolsx" finds nothing, loses its last character and finds two names with
  // "ools". "verylongnamexyz" is cut to twelve characters first and hits at once. "d:*" loses both
  // the drive and the star, and the empty fragment that remains lists all of d:, root included.
  // "doc*" switches ExactMatch off.
  const Case cases[] = {
      {"bi", false, "c:\\bin", {}},
      {"*ols", true, "", {"c:\\bin\\tools", "c:\\doctools"}},
      {"u?i", false, "c:\\util", {}},
      {"*oolsx", false, "", {"c:\\bin\\tools", "c:\\doctools"}},  // shrunk to *ools
      {"*rkx", false, "d:\\work", {}},
      {"doc", false, "", {"c:\\doc", "c:\\docs", "c:\\doctools", "d:\\doc"}},
      {"docs", true, "c:\\docs", {}},
      {"doc*", true, "", {"c:\\doc", "c:\\docs", "c:\\doctools", "d:\\doc"}},
      {"doct", true, "c:\\doctools", {}},
      {"bin\\", false, "", {"c:\\bin", "c:\\bin\\tools"}},
      {"bin/", false, "", {"c:\\bin", "c:\\bin\\tools"}},
      {"d:do", false, "d:\\doc", {}},
      {"d:*", false, "", {"d:\\", "d:\\doc", "d:\\work", "d:\\work\\src"}},
      {"verylongnamexyz", false, "c:\\verylongname", {}},
      {"w", false, "d:\\work", {}},
  };
  Scan("cd");
  for (const Case& c : cases) {
    window = WindowScript{};
    window.choice = 1;
    Begin(C());
    run.settings.ExactMatch = c.exact ? 1 : 0;
    run.settings.ShrinkSearch = 1;
    EXPECT_EQ(Search(c.tail), -1) << c.tail << ": " << out_;
    kyptest::Db().DatabaseFile.Close();
    if (c.landsIn.empty()) {
      EXPECT_EQ(window.calls, 1) << c.tail;
      EXPECT_EQ(window.lastEntries, c.listed) << c.tail;
      EXPECT_EQ(Current(), c.listed.front()) << c.tail;  // the window chose entry 1
    } else {
      EXPECT_EQ(window.calls, 0) << c.tail;
      EXPECT_EQ(Current(), c.landsIn) << c.tail;
    }
  }
}

// The drive, "*" and a closing backslash are no part of the fragment's
// twelve characters.
TEST_F(BestMatchTest, PrefixesAndSuffixesLeaveTheFragmentWhole) {
  // The first two names share eleven characters and differ only in the twelfth, so "abcdefghijk"
  // must find both. The third shares "bcdefghijk" with them and is found only by a search that
  // matches anywhere.
  kyptest::MakeTree(C(), {"abcdefghijk1/sub", "abcdefghijk2", "xbcdefghijkl"});
  Scan("c");
  struct Case {
    const char* tail;
    std::string search;  // drive, "*", fragment, "\\"
    Paths listed;
  };
  // "c:*bcdefghijk\" is fourteen characters long. Cutting it to twelve before taking the prefix
  // off would lose the "k" and the backslash, and with the backslash the subdirectories. In the
  // last row fourteen characters remain after "c:"; they are cut to "abcdefghijkx", which finds
  // nothing, and one shrink gives "abcdefghijk".
  const Case cases[] = {
      {"abcdefghijk", "*abcdefghijk", {"c:\\abcdefghijk1", "c:\\abcdefghijk2"}},
      {"c:abcdefghijk", "cabcdefghijk", {"c:\\abcdefghijk1", "c:\\abcdefghijk2"}},
      {"c:*bcdefghijk\\", "c*bcdefghijk\\",
       {"c:\\abcdefghijk1", "c:\\abcdefghijk1\\sub", "c:\\abcdefghijk2", "c:\\xbcdefghijkl"}},
      {"c:*bcdefghijk*", "c*bcdefghijk", {"c:\\abcdefghijk1", "c:\\abcdefghijk2", "c:\\xbcdefghijkl"}},
      // Longer than twelve: the fragment's first twelve, then shrunk.
      {"c:abcdefghijkxyz", "cabcdefghijk", {"c:\\abcdefghijk1", "c:\\abcdefghijk2"}},
  };
  for (const Case& c : cases) {
    window = WindowScript{};
    window.choice = 1;
    Begin(C());
    run.settings.ShrinkSearch = 1;
    EXPECT_EQ(Search(c.tail), -1) << c.tail << ": " << out_;
    kyptest::Db().DatabaseFile.Close();
    EXPECT_EQ(window.lastSearch, c.search) << c.tail;
    EXPECT_EQ(window.lastEntries, c.listed) << c.tail;
  }
}

TEST_F(BestMatchTest, ExactMatchWithTheSameNameOnTwoDrivesAsks) {
  Scan("cd");
  // The candidates are c:\doc, c:\docs, c:\doctools and d:\doc, so 4 picks the one on d:. Two of
  // them are named exactly "doc"; ExactHit answers only when there is a single such name, and the
  // window has to decide.
  window.choice = 4;
  Begin(C());
  run.settings.ExactMatch = 1;
  EXPECT_EQ(Search("doc"), -1) << out_;
  EXPECT_EQ(window.calls, 1);
  EXPECT_EQ(Current(), "d:\\doc");
  // Only one drive has doc: no window.
  Scan("c");
  // With c: alone there are still three candidates, but only one is named "doc", and ExactHit
  // takes it. The reset leaves choice at 0, so a window would end the run with 7.
  window = WindowScript{};
  Begin(D());
  run.settings.ExactMatch = 1;
  EXPECT_EQ(Search("doc"), -1) << out_;
  EXPECT_EQ(window.calls, 0);
  EXPECT_EQ(Current(), "c:\\doc");
}

TEST_F(BestMatchTest, ShrinkSearchSettings) {
  Scan("cd");
  struct Case {
    uint8_t shrink;
    int code;
    std::string landsIn;
    int windows;
  };
  // With 0 the first miss ends the search. With 1 the fragment goes from "bixyz" over "bixy" and
  // "bix" to "bi", and the single hit is taken at once. With 2 the first miss also turns
  // WaitInWindow on, so that same single hit opens the window.
  const Case cases[] = {
      {0, 3, "c:\\util", 0},  // back in the start directory
      {1, -1, "c:\\bin", 0},
      {2, -1, "c:\\bin", 1},  // the single hit after shrinking is confirmed
  };
  for (const Case& c : cases) {
    window = WindowScript{};
    window.choice = 1;
    Begin(C("util"));
    run.settings.ShrinkSearch = c.shrink;
    EXPECT_EQ(Search("bixyz /e"), c.code) << int(c.shrink) << ": " << out_;
    kyptest::Db().DatabaseFile.Close();
    EXPECT_EQ(Current(), c.landsIn) << int(c.shrink);
    EXPECT_EQ(window.calls, c.windows) << int(c.shrink);
    if (c.code == 3) {
      // The message names the parameter as typed, without the "/e" that follows it. The line end
      // is stripped before comparing.
      EXPECT_EQ(out_.substr(0, out_.find_last_not_of("\r\n") + 1), "KYP: directory not found: bixyz");
    }
  }
}

TEST_F(BestMatchTest, ShrinkingToNothingListsEverything) {
  Scan("c");
  // "qqq" shrinks to nothing and the empty fragment lists all entries, the root first, so 2 is
  // c:\bin. ShrinkSearch is not set here: the expected result depends on the fixture's default
  // having it on.
  window.choice = 2;
  Begin(C());
  EXPECT_EQ(Search("qqq"), -1) << out_;
  ASSERT_EQ(window.calls, 1);
  EXPECT_EQ(window.lastEntries.front(), "c:\\");
  EXPECT_EQ(window.lastEntries.size(), 8u);
  EXPECT_EQ(Current(), "c:\\bin");
}

TEST_F(BestMatchTest, DriveRootsAreCandidatesOnlyForAnEmptyFragment) {
  Scan("cd");
  Begin(C());
  run.settings.ShrinkSearch = 0;
  EXPECT_EQ(Search("c"), 3);  // the root c: starts with c but is no candidate
  kyptest::Db().DatabaseFile.Close();
  window.choice = 1;
  Begin(C("doc"));
  // Limits the search to the start drive. "*" then leaves an empty fragment on c:, which goes
  // through SearchWalk and not ListingWalk, as that one is used only when all drives are searched.
  run.settings.CurrentDriveSelection = 1;
  EXPECT_EQ(Search("*"), -1) << out_;
  ASSERT_EQ(window.calls, 1);
  EXPECT_EQ(window.lastEntries.front(), "c:\\");
  EXPECT_EQ(window.lastEntries.size(), 8u);  // c:\ and its seven directories
  EXPECT_EQ(Current(), "c:\\");
}

TEST_F(BestMatchTest, BareDriveFollowsTheMethodCharacter) {
  Scan("cd");
  const std::string firstLine = "\r\n";
  Begin(C("util"));
  ASSERT_EQ(dos::ChangeDirectory("d:\\work\\src"), dos::kOk);
  run.settings.DefaultCommandLine = ' ';
  EXPECT_EQ(Search("d:"), 1);
  EXPECT_EQ(out_.substr(0, out_.find_first_of(firstLine)), "d:\\work\\src");
  EXPECT_EQ(Current(), "c:\\util");
  kyptest::Db().DatabaseFile.Close();

  Begin(C("util"));
  ASSERT_EQ(dos::ChangeDirectory("d:\\work"), dos::kOk);
  run.settings.DefaultCommandLine = ' ';
  run.settings.UpperCaseDisplay = 1;
  EXPECT_EQ(Search("d:"), 1);
  EXPECT_EQ(out_.substr(0, out_.find_first_of(firstLine)), "D:\\WORK");
  kyptest::Db().DatabaseFile.Close();

  window.choice = 3;
  Begin(C("util"));
  run.settings.DefaultCommandLine = '*';
  EXPECT_EQ(Search("d:"), -1) << out_;
  EXPECT_EQ(window.lastEntries, (Paths{"d:\\", "d:\\doc", "d:\\work", "d:\\work\\src"}));
  EXPECT_EQ(Current(), "d:\\work");
  kyptest::Db().DatabaseFile.Close();

  // The history method offers the history entries of d: only.
  window = WindowScript{};
  Go(D(), "sr");
  Go(C("doc"), "wo");
  ASSERT_EQ(FileHistory(), (Paths{"d:\\work", "c:\\doc", "d:\\work\\src", "d:\\", "c:\\util"}));
  window.choice = 2;
  Begin(C("util"));
  run.settings.DefaultCommandLine = '=';
  EXPECT_EQ(Search("d:"), -1) << out_;
  EXPECT_EQ(window.lastEntries, (Paths{"d:\\work", "d:\\work\\src", "d:\\"}));
  EXPECT_EQ(Current(), "d:\\work\\src");
}

TEST_F(BestMatchTest, CurrentDriveSelectionWithARemovableDrive) {
  kyptest::TempDir a;
  kyptest::MakeTree(a.path(), {"xa"});
  kyptest::MakeTree(C(), {"xc"});
  moreDrives_ = ";a=" + a.path() + ",removable";
  Scan("ac");
  struct Case {
    uint8_t selection;
    bool startOnA;
    std::string landsIn;  // empty: the window lists both
  };
  // Selection 0 searches all drives, 1 only the start drive, and 2 only the start drive if it is
  // removable. Hence 2 finds just a:\xa from a:, but both directories from c:.
  const Case cases[] = {
      {0, true, ""},          {0, false, ""},         {1, true, "a:\\xa"},
      {1, false, "c:\\xc"},   {2, true, "a:\\xa"},    {2, false, ""},
  };
  for (const Case& c : cases) {
    window = WindowScript{};
    window.choice = 2;
    Begin(c.startOnA ? a.path() : C());
    run.settings.CurrentDriveSelection = c.selection;
    const std::string label = std::to_string(c.selection) + (c.startOnA ? " from a:" : " from c:");
    EXPECT_EQ(Search("x"), -1) << label << ": " << out_;
    kyptest::Db().DatabaseFile.Close();
    if (c.landsIn.empty()) {
      EXPECT_EQ(window.lastEntries, (Paths{"a:\\xa", "c:\\xc"})) << label;
      EXPECT_EQ(Current(), "c:\\xc") << label;
    } else {
      EXPECT_EQ(window.calls, 0) << label;
      EXPECT_EQ(Current(), c.landsIn) << label;
    }
  }
}

TEST_F(BestMatchTest, HistoryOrderAndDirectIndex) {
  Scan("cd");
  EXPECT_EQ(FileHistory(), Paths{});
  Go(C(), "bi");
  EXPECT_EQ(FileHistory(), (Paths{"c:\\bin", "c:\\"}));
  Go(C("bin"), "ut");
  EXPECT_EQ(FileHistory(), (Paths{"c:\\util", "c:\\bin", "c:\\"}));
  Go(C("util"), "wo");
  EXPECT_EQ(FileHistory(), (Paths{"d:\\work", "c:\\util", "c:\\bin", "c:\\"}));

  struct Case {
    const char* tail;  // after the driver consumed the leading "="
    std::string from;
    std::string landsIn;
    Paths history;
  };
  const Case cases[] = {
      {"=", D("work"), "c:\\util", {"c:\\util", "d:\\work", "c:\\bin", "c:\\"}},
      {"3", C("util"), "c:\\bin", {"c:\\bin", "c:\\util", "d:\\work", "c:\\"}},
      {"4", C("bin"), "c:\\", {"c:\\", "c:\\bin", "c:\\util", "d:\\work"}},
      {"u", C(), "c:\\util", {"c:\\util", "c:\\", "c:\\bin", "d:\\work"}},
  };
  for (const Case& c : cases) {
    Begin(c.from);
    run.settings.HistoryMode = 1;
    EXPECT_EQ(Search(c.tail), -1) << c.tail << ": " << out_;
    kyptest::Db().DatabaseFile.Close();
    EXPECT_EQ(window.calls, 0) << c.tail;
    EXPECT_EQ(Current(), c.landsIn) << c.tail;
    EXPECT_EQ(FileHistory(), c.history) << c.tail;
  }

  // More than the entries: the window shows the history, most recent first.
  window.choice = 4;
  Begin(C("util"));
  run.settings.HistoryMode = 1;
  EXPECT_EQ(Search("9"), -1) << out_;
  EXPECT_EQ(window.lastEntries, (Paths{"c:\\util", "c:\\", "c:\\bin", "d:\\work"}));
  EXPECT_EQ(Current(), "d:\\work");
}

// The directory being left is saved together with the chosen one; it must
// still reach the file when no directory is chosen, and before a window waits.
TEST_F(BestMatchTest, TheDirectoryLeftReachesTheFileOnEveryPath) {
  Scan("cd");
  const std::vector<uint8_t> scanned = kyptest::ReadBytes(C("kyp.idx"));
  // Static, since a lambda used as the hook may not capture anything.
  static std::vector<uint8_t> seenByWindow;
  static std::string dbFile;
  dbFile = C("kyp.idx");
  kyp::SelectionWindowHook = [](kyp::DirDatabase& db, kyp::SearchQuery& query, uint16_t& count,
                                kyp::WindowOutcome previous) {
    seenByWindow = kyptest::ReadBytes(dbFile);
    return RecordingWindow(db, query, count, previous);
  };

  // Esc in the window: the file held the change while the window waited.
  window.choice = 0;
  Go(C("bin"), "doc", 7);
  EXPECT_EQ(window.calls, 1);
  EXPECT_EQ(FileHistory(), Paths{"c:\\bin"});
  kyptest::LoadBuffer(seenByWindow);
  // The file as the window saw it equals the file after Esc: the directory left was saved before
  // the window opened, and ending the run added nothing.
  EXPECT_EQ(kyptest::BufferBytes(), kyptest::ReadBytes(C("kyp.idx")));

  // The chosen directory cannot be entered.
  kyptest::WriteBytes(C("kyp.idx"), scanned);
  // Removed from the disk only; the database still lists it, so the search chooses it and fails at
  // the change. The history takes a chosen directory only after the change succeeds, which leaves
  // c:\doc alone in it.
  std::filesystem::remove(C("util"));
  Go(C("doc"), "ut", 3);
  EXPECT_EQ(FileHistory(), Paths{"c:\\doc"});

  // Another run saved in between: nothing of this run is written.
  kyptest::WriteBytes(C("kyp.idx"), scanned);
  Begin(C("doc"));
  // Puts the same bytes back after the run has loaded them, with a time one second later. The
  // directory change must still succeed, while the save is given up and the database marked
  // read-only.
  kyptest::WriteBytes(C("kyp.idx"), scanned);
  std::filesystem::last_write_time(C("kyp.idx"), std::filesystem::last_write_time(C("kyp.idx")) +
                                                     std::chrono::seconds(1));
  EXPECT_EQ(Search("bi"), -1) << out_;
  kyptest::Db().DatabaseFile.Close();
  EXPECT_EQ(Current(), "c:\\bin");
  EXPECT_TRUE(kyptest::Db().DatabaseReadOnly);
  EXPECT_EQ(FileHistory(), Paths{});
}

// A start directory that the automatic addition puts into the records is
// the directory left: it is looked up again after the addition.
TEST_F(BestMatchTest, AStartDirectoryAddedOnTheWayIsRecordedAsLeft) {
  struct Case {
    uint8_t method;  // AutoScanMethod
    Paths history;
  };
  // With method 0 the new directory stays unknown, and a directory without a record cannot enter
  // the history. The other methods add it before the search, so it is recorded behind the chosen
  // one.
  const Case cases[] = {
      {0, {"c:\\bin"}},
      {1, {"c:\\bin", "c:\\doc\\new"}},
      {3, {"c:\\bin", "c:\\doc\\new"}},
      {4, {"c:\\bin", "c:\\doc\\new"}},
  };
  for (const Case& c : cases) {
    // The directory must be gone during Scan and created after it; otherwise the records would
    // know it already and the addition would have nothing to do.
    std::filesystem::remove_all(C("doc/new"));
    Scan("cd");
    std::filesystem::create_directories(C("doc/new"));
    Begin(C("doc/new"));
    run.settings.AutoScanMethod = c.method;
    EXPECT_EQ(Search("bi"), -1) << int{c.method} << ": " << out_;
    kyptest::Db().DatabaseFile.Close();
    EXPECT_EQ(Current(), "c:\\bin") << int{c.method};
    EXPECT_EQ(FileHistory(), c.history) << int{c.method};
  }
}

TEST_F(BestMatchTest, HistorySizeZeroRecordsNothing) {
  Scan("cd");
  Begin(C());
  run.settings.HistorySize = 0;
  EXPECT_EQ(Search("bi"), -1) << out_;
  kyptest::Db().DatabaseFile.Close();
  EXPECT_EQ(Current(), "c:\\bin");
  EXPECT_EQ(FileHistory(), Paths{});
  Begin(C("bin"));
  run.settings.HistorySize = 0;
  run.settings.HistoryMode = 1;
  // The second "=" asks for entry 2, but the history is empty, so nothing is found and the run
  // ends where it started.
  EXPECT_EQ(Search("="), 3);
  EXPECT_EQ(Current(), "c:\\bin");
}

// x: stands for c:\work and is not scanned itself. The search finds records below c:\work, changes
// to them under the x: path, and keeps the c: path in the history.
TEST_F(BestMatchTest, SubstituteDriveSearchesTheSubtreeItStandsFor) {
  kyptest::MakeTree(C(), {"work/src", "work/lib", "workshop/src", "other/src"});
  moreDrives_ = ";x=" + C("work") + ",fixed";
  Scan("c");
  window.choice = 1;
  Begin(C());
  EXPECT_EQ(Search("x:sr"), -1) << out_;
  // The sibling whose path begins with the same characters is not below
  // c:\work: the one candidate needs no window.
  EXPECT_EQ(window.calls, 0);
  EXPECT_EQ(Current(), "x:\\src");
  kyptest::Db().DatabaseFile.Close();
  EXPECT_EQ(FileHistory().front(), "c:\\work\\src");

  window = WindowScript{};
  EXPECT_EQ(Go(C("bin"), "x:li"), "x:\\lib");
  EXPECT_EQ(window.calls, 0);
  window.choice = 1;
  EXPECT_EQ(Go(C("bin"), "x:*"), "x:\\");
  // The recording window lists the record's own path, c:\work, while the change uses the path on
  // x:. That is the drive's root, so it needs its closing backslash.
  EXPECT_EQ(window.lastEntries.front(), "c:\\work");
}

TEST_F(BestMatchTest, CorruptedLastRecordIsReported) {
  Scan("cd");
  auto bytes = kyptest::ReadBytes(C("kyp.idx"));
  size_t last = 0;
  // Walks the records from the start, as each can be found only through the length of the one
  // before: four bytes, then as many as the fourth of them says. Adding one to the last length
  // makes that record reach one byte beyond the file.
  for (size_t p = 0; p < bytes.size(); p += 4u + bytes[p + 3]) last = p;
  bytes[last + 3] = static_cast<unsigned char>(bytes[last + 3] + 1);  // runs past the end
  kyptest::WriteBytes(C("kyp.idx"), bytes);
  // Loading may see the damage already; the search must not get past it.
  out_.clear();
  // Begin is inside the call as well, because loading alone may end the run with this code.
  EXPECT_EQ(kyptest::ExitCodeOf([&] {
              Begin(C("util"));
              kyp::run.CommandTail = "bi";
              kyp::ChangeToBestMatch(kyptest::Db());
            }),
            8);
  EXPECT_NE(out_.find("KYP: c:\\kyp.idx is corrupted; to correct call kyp /scan or kyp /qscan."),
            std::string::npos)
      << out_;
  EXPECT_EQ(Current(), "c:\\util");
}

TEST_F(BestMatchTest, UnreachableDirectoryEndsWithCodeThree) {
  Scan("cd");
  std::filesystem::remove(C("util"));
  // The missing directory stays in the database, so one scan serves both rounds. UpperCaseDisplay
  // changes only the message; the directory tried is the same.
  for (const bool upper : {false, true}) {
    Begin(C("doc"));
    run.settings.UpperCaseDisplay = upper ? 1 : 0;
    EXPECT_EQ(Search("ut"), 3);
    kyptest::Db().DatabaseFile.Close();
    const std::string path = upper ? "C:\\UTIL" : "c:\\util";
    EXPECT_NE(out_.find("KYP: unable to change to directory " + path), std::string::npos) << out_;
    EXPECT_NE(out_.find("rescan or remove directory information locally. kyp /? for help."),
              std::string::npos)
        << out_;
    EXPECT_EQ(Current(), "c:\\doc");
  }
}

TEST_F(BestMatchTest, HostCallWritesThePathInsteadOfChanging) {
  Scan("cd");
  kyptest::TempDir host;
  const std::string file = host / "host.bin";
  kyptest::WriteFile(file, std::string(100, '.'));
  const int fd = open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  Begin(C("util"));
  run.HostCall = true;
  // The high sixteen bits carry the file descriptor and the low sixteen the offset to write at,
  // here 20.
  run.HostAddress = (static_cast<uint32_t>(fd) << 16) | 20u;
  EXPECT_EQ(Search("wo"), -1) << out_;
  kyptest::Db().DatabaseFile.Close();
  close(fd);
  const std::string bytes = kyptest::ReadFile(file);
  ASSERT_EQ(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 20), std::string(20, '.'));
  // The path arrives with a length byte in front: 7 at offset 20, then the seven characters of
  // "d:\work". The bytes before the offset must stay untouched.
  EXPECT_EQ(bytes[20], 7);
  EXPECT_EQ(bytes.substr(21, 7), "d:\\work");
  EXPECT_EQ(Current(), "c:\\util");
  // The run itself does not move, yet the history takes both directories as if it had.
  EXPECT_EQ(FileHistory(), (Paths{"d:\\work", "c:\\util"}));
}

TEST_F(BestMatchTest, EscapeInTheWindowEndsWithSeven) {
  Scan("cd");
  window.choice = 0;
  Begin(C("bin"));
  EXPECT_EQ(Search("doc"), 7);
  EXPECT_EQ(window.calls, 1);
}

}  // namespace

namespace {

// The real selection window on the headless screen, driven by keys.
TEST_F(BestMatchTest, RealWindowPicksWithKeys) {
  Scan("cd");
  kyp::SelectionWindowHook = &kyp::SelectionWindow;
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    int code;
    std::string landsIn;
  };
  const Case cases[] = {
      {{{'\r', bios::kEnter}}, -1, "c:\\doc"},
      {{{0, bios::kDown}, {'\r', bios::kEnter}}, -1, "c:\\docs"},
      {{{0x1B, bios::kEsc}}, 7, "c:\\util"},
  };
  for (const Case& c : cases) {
    Begin(C("util"));
    // The keys have to be queued before Search, which does not return until the window has been
    // answered. Enter alone takes the first candidate; one Down before it takes the second.
    for (const auto& [ch, scan] : c.keys) screen_->PushKey(ch, scan);
    EXPECT_EQ(Search("doc"), c.code) << out_;
    kyptest::Db().DatabaseFile.Close();
    EXPECT_EQ(Current(), c.landsIn);
    EXPECT_EQ(run.settings.PopupTop, 0) << "the window was left on the screen";
  }
}

}  // namespace
