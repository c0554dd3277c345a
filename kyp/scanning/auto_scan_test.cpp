/*
 * Checks what AutoScan adds to or drops from the database when the program starts in a directory
 * that may be unknown to it. In the main test a tree is scanned, the disk is changed afterwards,
 * and AutoScan then runs from a chosen start directory under one of the methods 0 to 4. The start
 * directory must be set before the call, because AutoScan looks up run.CurrentDirKey. Results are
 * read from both the record buffer and the file, since a change has to reach both.
 */
#include "kyp/scanning/auto_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/scanning/drive_scan.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

namespace kyptest {
namespace {

using kyp::run;

class AutoScanTest : public RunTest {};

struct Case {
  std::string name;
  uint8_t method;
  std::string start;                // where KYP starts, below c:
  std::vector<std::string> after;   // the database afterwards
  bool shown;                       // the "AutoScan " line was written
};

// On disk at the last scan: c:\other\x, c:\work.  Since then c:\a\b,
// c:\other\y and c:\work\new\deep were made and c:\other\x was removed.
const std::vector<std::string> kScanned = {"c:", "c:\\other", "c:\\other\\x", "c:\\work"};

// Methods 1 and 2 need a known parent, so a/b, with two unknown levels, adds nothing. Method 3
// adds below the nearest known ancestor and removes nothing: from a/b that is c: itself, so
// other\y comes in and other\x stays, while from work/new/deep it is c:\work and other\y is
// missed. Method 4 rebuilds the drive, so other\x goes.
TEST_F(AutoScanTest, MethodsFromAnUnknownDirectory) {
  // m4known and m1root start in a known directory, where AutoScan returns before it looks at the
  // method.
  const std::vector<Case> cases = {
      {"m0", 0, "work/new", kScanned, false},
      {"m1", 1, "work/new", {"c:", "c:\\other", "c:\\other\\x", "c:\\work", "c:\\work\\new"}, false},
      {"m1gap", 1, "a/b", kScanned, false},
      {"m2", 2, "work/new",
       {"c:", "c:\\other", "c:\\other\\x", "c:\\work", "c:\\work\\new", "c:\\work\\new\\deep"},
       false},
      {"m2gap", 2, "a/b", kScanned, false},
      {"m3", 3, "a/b",
       {"c:", "c:\\a", "c:\\a\\b", "c:\\other", "c:\\other\\x", "c:\\other\\y", "c:\\work",
        "c:\\work\\new", "c:\\work\\new\\deep"},
       true},
      {"m3below", 3, "work/new/deep",
       {"c:", "c:\\other", "c:\\other\\x", "c:\\work", "c:\\work\\new", "c:\\work\\new\\deep"},
       true},
      {"m4", 4, "a/b",
       {"c:", "c:\\a", "c:\\a\\b", "c:\\other", "c:\\other\\y", "c:\\work", "c:\\work\\new",
        "c:\\work\\new\\deep"},
       true},
      {"m4known", 4, "work", kScanned, false},
      {"m1root", 1, "", kScanned, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDriveC(c.name);
    MakeTree(root_, {"other/x", "work"});
    Start();
    OpenScannedDatabase();
    ASSERT_EQ(Paths(BufferBytes()), kScanned);
    MakeTree(root_, {"a/b", "other/y", "work/new/deep"});
    std::filesystem::remove(root_ + "/other/x");
    Start(c.start);
    // Text written during the setup must not count as output of the method under test.
    screen_->lineOutput.clear();
    out_.clear();
    video::ClrScr();
    video::GotoXY(1, 3);
    run.settings.AutoScanMethod = c.method;
    run.settings.LocalMode = 1;

    kyp::AutoScan(Db());

    EXPECT_EQ(Paths(BufferBytes()), c.after);
    EXPECT_EQ(FileBytes(), BufferBytes());
    EXPECT_EQ(run.settings.LocalMode, 1);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(screen_->lineOutput.find("AutoScan ") != std::string::npos, c.shown);
    EXPECT_EQ(RowText(3), "");  // erased at the end, or never written
    Db().DatabaseFile.Close();
  }
}

// The database has no records for d:, so AutoScan returns before its switch, and all eight runs
// are held against the same snapshot.
TEST_F(AutoScanTest, NeverScannedDriveGetsNothing) {
  TempDir d;
  MakeTree(d.path(), {"sub/deeper"});
  MakeTree(root_, {"work"});
  Start();
  OpenScannedDatabase();
  const auto before = FileBytes();
  for (const std::string& start : {d.path() + "/sub", d.path()}) {
    for (uint8_t method = 1; method <= 4; ++method) {
      SCOPED_TRACE(start + " method " + std::to_string(method));
      StartIn("c=" + root_ + ",fixed;d=" + d.path() + ",fixed", start);
      run.StartDir = kyp::ExpandPath(".");
      run.CurrentDirKey = run.StartDir;
      // With another letter the runs would not test a drive missing from the database.
      ASSERT_EQ(run.CurrentDirKey[0], 'd');
      run.settings.AutoScanMethod = method;
      run.settings.LocalMode = 1;
      kyp::AutoScan(Db());
      EXPECT_EQ(BufferBytes(), before);
      EXPECT_EQ(FileBytes(), before);
    }
  }
}

// The scan order "dc" puts d: first in the buffer. Method 4 removes and rereads c: alone, so the
// records of d: must stay ahead of it while old goes and new arrives.
TEST_F(AutoScanTest, RescanKeepsTheDriveBlockInItsPlace) {
  TempDir d;
  MakeTree(d.path(), {"data"});
  MakeTree(root_, {"old", "work"});
  Start("", ";d=" + d.path() + ",fixed");
  OpenScannedDatabase("dc");
  std::filesystem::remove(root_ + "/old");
  MakeTree(root_, {"work/new"});
  Start("work/new", ";d=" + d.path() + ",fixed");
  run.settings.AutoScanMethod = 4;
  run.settings.LocalMode = 1;
  kyp::AutoScan(Db());
  EXPECT_EQ(Paths(FileBytes()),
            (std::vector<std::string>{"d:", "d:\\data", "c:", "c:\\work", "c:\\work\\new"}));
  EXPECT_EQ(FileBytes(), BufferBytes());
}

}  // namespace
}  // namespace kyptest
