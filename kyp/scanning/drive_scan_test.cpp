/*
 * Runs ScanDrives on temporary folders mapped as drives and checks the records left in the buffer,
 * the text on the screen rows and run.ScanCount. A test builds its folders, calls Start with any
 * further drive entries, prepares the buffer and sets run.CommandTail before it scans. The bytes
 * ScanImage returns serve both as a starting database and as the expected result of a later scan.
 */
#include "kyp/scanning/drive_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

namespace kyptest {
namespace {

using kyp::run;

class DriveScanTest : public RunTest {
 protected:
  std::string DDrive() const { return ";d=" + d_.path() + ",fixed"; }
  TempDir d_;
};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DriveScanTest, AddOfOneDriveKeepsTheOthersAndAppendsAFreshBlock) {
  MakeTree(c_.path(), {"dos/temp", "util"});
  MakeTree(d_.path(), {"old", "work"});
  Start("", DDrive());
  auto before = ScanImage("dc");  // d: block first, then c:
  const auto beforeDirs = DecodeDirs(before);
  ASSERT_EQ(beforeDirs.size(), 7u);
  // A history record naming d:\work behind the directory records.
  std::vector<uint8_t> history = {0x00, static_cast<uint8_t>(beforeDirs[2].offset), 0x00, 0x01, 'd'};
  LoadBuffer(Concat(before, history));

  std::filesystem::remove(d_ / "old");
  MakeTree(d_.path(), {"new/sub"});
  // c: changes too but is not in the list, so c:\notscanned must not turn up: the c: block is
  // kept, not read again.
  MakeTree(c_.path(), {"notscanned"});
  run.CommandTail = "d";
  kyp::ScanDrives(Db(), "d");

  EXPECT_EQ(Paths(BufferBytes()),
            (std::vector<std::string>{"c:", "c:\\dos", "c:\\dos\\temp", "c:\\util", "d:",
                                      "d:\\new", "d:\\new\\sub", "d:\\work"}));
  // The history record held the offset of d:\work, whose block now lies behind c:. No history is
  // left after the scan, so the directory records end at UsedSize.
  EXPECT_EQ(HistoryBytes(BufferBytes()), 0u);
  EXPECT_EQ(kyp::FindHistoryStart(Db()), Db().UsedSize);
}

TEST_F(DriveScanTest, SameDriveTwiceKeepsOnlyTheSecondPass) {
  MakeTree(c_.path(), {"a/b", "c"});
  Start();
  auto once = ScanImage("c");
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  Db().UsedSize = 0;
  run.ScanCount = 0;
  run.CommandTail = "c";
  kyp::ScanDrives(Db(), "cc");
  EXPECT_EQ(BufferBytes(), once);
  // c:, c:\a, c:\a\b and c:\c are met in both passes, which counts 8, though the buffer holds the
  // four only once.
  EXPECT_EQ(run.ScanCount, 2 * DecodeDirs(once).size());
}

TEST_F(DriveScanTest, ScanCountGoesOnAcrossDrives) {
  MakeTree(c_.path(), {"a", "b"});
  MakeTree(d_.path(), {"x"});
  Start("", DDrive());
  video::GotoXY(1, 4);
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  Db().UsedSize = 0;
  run.CommandTail = "cd";
  kyp::ScanDrives(Db(), "cd");
  // c:, c:\a and c:\b give 3, then d: and d:\x bring it to 5.
  EXPECT_EQ(run.ScanCount, 5);
  // The last progress text is d:\x, the fifth directory met.
  EXPECT_EQ(RowText(4), "Scanning CD  [5]  d:\\x");
  EXPECT_EQ(video::WhereY(), 5);
}

TEST_F(DriveScanTest, SubstituteDriveIsSkippedOnlyWhenNoLettersAreGiven) {
  struct Case {
    std::string commandTail;
    std::string list;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"", std::string(kyp::kDefaultDriveList), {"c:", "c:\\apps", "c:\\work", "c:\\work\\src"}},
      {"cd",
       "cd",
       {"c:", "c:\\apps", "c:\\work", "c:\\work\\src", "d:", "d:\\src"}},
  };
  MakeTree(c_.path(), {"work/src", "apps"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // d: is the folder of c:\work, so the same directories can be reached under two letters.
    Start("", ";d=" + (c_ / "work") + ",fixed");
    video::ClrScr();
    video::GotoXY(1, 2);
    Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
    Db().UsedSize = 0;
    run.CommandTail = c.commandTail;
    kyp::ScanDrives(Db(), c.list);
    EXPECT_EQ(Paths(BufferBytes()), c.paths);
    if (c.commandTail.empty()) {
      EXPECT_EQ(RowText(2), "Information on drive C: will be used; skipped D: = c:\\work");
      EXPECT_EQ(RowText(3), "Scanning");
      EXPECT_EQ(run.DriveIdentityTable['d' - 'a'], "c:\\work");
    } else {
      // The row goes on with the running count and path, so only the first 11 characters are
      // compared.
      EXPECT_EQ(RowText(2).substr(0, 11), "Scanning CD");
    }
  }
}

TEST_F(DriveScanTest, DefaultListSkipsRemovableDrivesButALetterScansThem) {
  MakeTree(c_.path(), {"a"});
  MakeTree(d_.path(), {"floppy"});
  Start("", ";a=" + d_.path() + ",removable");
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  Db().UsedSize = 0;
  run.CommandTail.clear();
  kyp::ScanDrives(Db(), kyp::kDefaultDriveList);
  EXPECT_EQ(Paths(BufferBytes()), (std::vector<std::string>{"c:", "c:\\a"}));
  EXPECT_EQ(Paths(ScanImage("a")), (std::vector<std::string>{"a:", "a:\\floppy"}));
}

TEST_F(DriveScanTest, FullDatabaseScansNoFurtherDrive) {
  MakeTree(c_.path(), {"a"});
  Start();
  LoadBuffer({0x01, 0xFF, 0xFF, 0x02, 'd', ':', 0x00, 0x00, 0x00, 0x01, 'd'});
  // Set before the scan, the flag keeps c: out: the first six bytes stay as loaded, the five
  // behind them go, and the progress text gets no letter.
  Db().DatabaseFull = true;
  run.CommandTail = "c";
  video::GotoXY(1, 2);
  kyp::ScanDrives(Db(), "c");
  EXPECT_EQ(BufferBytes(), (std::vector<uint8_t>{0x01, 0xFF, 0xFF, 0x02, 'd', ':'}));
  EXPECT_EQ(RowText(2), "Scanning");
}

}  // namespace
}  // namespace kyptest
