#include "kyp/scanning/tree_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/dircmds/directory_command.h"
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

class TreeScanTest : public RunTest {
 protected:
  // RecordMode walk of drive c: into an empty scan buffer.
  std::vector<uint8_t> RecordC() {
    Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
    Db().UsedSize = 0;
    kyp::TreeScan(Db(), "c:", "c:", 1, kyp::kNone, kyp::ScanMode::kRecord, true, true);
    return BufferBytes();
  }
};

TEST_F(TreeScanTest, SubdirectoriesComeSortedByteWiseInLowerCase) {
  MakeTree(c_.path(), {"Work", "apps", "_tmp", "7up", "apps/zz", "apps/Z1", "apps/z"});
  Start();
  EXPECT_EQ(Paths(RecordC()),
            (std::vector<std::string>{"c:", "c:\\7up", "c:\\_tmp", "c:\\apps", "c:\\apps\\z",
                                      "c:\\apps\\z1", "c:\\apps\\zz", "c:\\work"}));
}

TEST_F(TreeScanTest, DotNamesAndFilesGiveNoRecords) {
  MakeTree(c_.path(), {".hidden", ".hidden/inner", "kept", "kept/.git"});
  WriteFile(c_ / "file.txt", "x");
  WriteFile(c_ / "kept/notes", "x");
  Start();
  EXPECT_EQ(Paths(RecordC()), (std::vector<std::string>{"c:", "c:\\kept"}));
}

TEST_F(TreeScanTest, ScanMaskDecidesAboutNamesWithAnExtension) {
  struct Case {
    std::string mask;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"\\*.", {"c:", "c:\\plain", "c:\\plain\\sub"}},
      {"\\*.*",
       {"c:", "c:\\old.dir", "c:\\old.dir\\inner", "c:\\old.dir\\inner\\deep", "c:\\plain",
        "c:\\plain\\sub"}},
  };
  MakeTree(c_.path(), {"old.dir/inner/deep", "plain/sub"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Start();
    run.settings.ScanMask.Assign(c.mask);
    EXPECT_EQ(Paths(RecordC()), c.paths);
  }
}

TEST_F(TreeScanTest, NamePosIsWhereTheNameStartsInThePath) {
  MakeTree(c_.path(), {"dos/util/x"});
  Start();
  auto recs = DecodeDirs(RecordC());
  ASSERT_EQ(recs.size(), 4u);
  const std::vector<int> namePos = {1, 4, 8, 13};
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].namePos, namePos[i]) << recs[i].path;
    EXPECT_EQ(recs[i].path.substr(recs[i].namePos - 1u), recs[i].name);
  }
  EXPECT_EQ(recs[0].parent, kyp::kNone);
  EXPECT_EQ(recs[1].parent, 0);
  EXPECT_EQ(recs[2].parent, recs[1].offset);
  EXPECT_EQ(recs[3].parent, recs[2].offset);
}

TEST_F(TreeScanTest, DriveThatCannotBeListedGivesItsRootRecordOnly) {
  MakeTree(c_.path(), {"a"});
  Start();
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  Db().UsedSize = 0;
  // q: is mapped to nothing: the listing fails at once.
  kyp::TreeScan(Db(), "q:", "q:", 1, kyp::kNone, kyp::ScanMode::kRecord, true, true);
  EXPECT_EQ(BufferBytes(), (std::vector<uint8_t>{0x01, 0xFF, 0xFF, 0x02, 'q', ':'}));
  EXPECT_FALSE(Db().DatabaseFull);
}

// The scan leaves room for a whole history list behind the directories.
TEST_F(TreeScanTest, RecordReachingTheLimitIsRefused) {
  struct Case {
    uint8_t historySize;
    int usedBefore;  // below the limit less a full history; a root record of 6 bytes follows
    bool full;
  };
  const std::vector<Case> cases = {
      {20, -6, false},  // ends exactly where the history's room begins
      {20, -5, true},
      {20, 0, true},
      {0, -6, false},   // no history: the limit itself
      {0, -5, true},
      {255, -6, false},
      {255, -5, true},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.historySize) << " " << c.usedBefore);
    run.settings.HistorySize = c.historySize;
    const auto before = static_cast<uint16_t>(static_cast<int>(kyp::kScanLimit) - 5 * c.historySize + c.usedBefore);
    Db().RecordBuffer.assign(kyp::kBufferCapacity, 0xAA);
    Db().UsedSize = before;
    Db().DatabaseFull = false;
    kyp::TreeScan(Db(), "c:", "c:", 1, kyp::kNone, kyp::ScanMode::kRecord, true, true);
    EXPECT_EQ(Db().DatabaseFull, c.full);
    EXPECT_EQ(Db().UsedSize, c.full ? before : before + 6);
    EXPECT_LE(Db().UsedSize + 5u * c.historySize, kyp::kScanLimit);
    // A refused record leaves the buffer untouched.
    EXPECT_EQ(Db().RecordBuffer[before], c.full ? 0xAA : 0x01);
  }
}

TEST_F(TreeScanTest, FullBufferStopsTheWalkWithWholeRecords) {
  // 70 x 60 directories of 12-character names: about 68000 bytes of records.
  std::vector<std::string> dirs;
  for (int i = 0; i < 70; ++i) {
    char top[16];
    std::snprintf(top, sizeof top, "top%09d", i);
    for (int j = 0; j < 60; ++j) {
      char sub[16];
      std::snprintf(sub, sizeof sub, "sub%09d", j);
      std::filesystem::create_directories(std::string(c_.path()) + "/" + top + "/" + sub);
    }
  }
  Start();
  auto image = RecordC();
  EXPECT_TRUE(Db().DatabaseFull);
  EXPECT_LE(Db().UsedSize, kyp::DirectoryRoom());
  // Every record is 16 bytes except the 6-byte root; the next one no longer fitted.
  EXPECT_GT(Db().UsedSize + 16u, kyp::DirectoryRoom());
  auto recs = DecodeDirs(image);
  EXPECT_EQ(recs.size() * 16 - 10, Db().UsedSize);
  // The refused directory was counted, nothing after it was.
  EXPECT_EQ(run.ScanCount, recs.size() + 1);
  // Pre-order: the last record is the last subdirectory reached.
  EXPECT_EQ(recs.back().path.substr(0, 6), "c:\\top");
}

// A scan that fills the buffer walks on to measure what it left out: the
// biggest cut directories below the root, and the name whose subtrees,
// left unentered, save the most (recorded part and cut part, outermost
// of nested equal names only).
TEST_F(TreeScanTest, FullScanMeasuresWhatItLeftOut) {
  MakeTree(c_.path(), {"a/nm/nm/y", "a/nm/x1", "a/nm/x2", "b/nm/z1", "b/nm/z2", "b/nm/z3", "c2/q"});
  Start();
  Db().RecordBuffer.assign(60, 0);  // room up to c:\\b\\nm\\z1
  Db().UsedSize = 0;
  kyp::ScanOverflow overflow;
  kyp::TreeScan(Db(), "c:", "c:", 1, kyp::kNone, kyp::ScanMode::kRecord, true, true, &overflow);
  EXPECT_TRUE(Db().DatabaseFull);
  EXPECT_EQ(Paths(BufferBytes()).back(), "c:\\b\\nm\\z1");
  EXPECT_EQ(overflow.firstUnfitted, "c:\\b\\nm\\z2");
  ASSERT_EQ(overflow.largest.size(), 2u);
  EXPECT_EQ(overflow.largest[0].path, "c:\\b");
  EXPECT_EQ(overflow.largest[0].directories, 2u);
  EXPECT_EQ(overflow.largest[0].bytes, 12u);
  EXPECT_EQ(overflow.largest[0].wholeBytes, 5u + 6 + 3 * 6);
  EXPECT_EQ(overflow.largest[1].path, "c:\\c2");
  EXPECT_EQ(overflow.largest[1].bytes, 11u);
  EXPECT_EQ(overflow.neededBytes, 6u + 5 + 6 + 6 + 5 + 6 + 6 + 5 + 6 + 3 * 6 + 6 + 5);
  EXPECT_EQ(overflow.skipName, "nm");
  EXPECT_EQ(overflow.skipBytes, (6u + 5 + 6 + 6) + 3 * 6);
  // A scan that fits measures nothing.
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  Db().UsedSize = 0;
  Db().DatabaseFull = false;
  kyp::ScanOverflow none;
  kyp::TreeScan(Db(), "c:", "c:", 1, kyp::kNone, kyp::ScanMode::kRecord, true, true, &none);
  EXPECT_EQ(none.firstUnfitted, "");
  EXPECT_TRUE(none.largest.empty());
}

TEST_F(TreeScanTest, AddModeFromARootHandsOnSingleBackslashPaths) {
  Start();
  OpenDatabase({0x01, 0xFF, 0xFF, 0x02, 'c', ':'});
  MakeTree(c_.path(), {"b/inner", "a"});
  for (uint8_t localMode : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int(localMode));
    run.settings.LocalMode = localMode;
    kyp::TreeScan(Db(), "", "c:\\", 0, 0, kyp::ScanMode::kAdd, true, false);
    EXPECT_EQ(run.settings.LocalMode, localMode);
    EXPECT_EQ(Paths(FileBytes()),
              (std::vector<std::string>{"c:", "c:\\a", "c:\\b", "c:\\b\\inner"}));
  }
  // The database-only additions say nothing and leave the screen alone.
  EXPECT_EQ(out_, "");
  EXPECT_EQ(RowText(1), "");
}

// The directories of a drive with a database of its own are its own: a
// scan of the drive around it records its root, as a door, and no further.
// A drive merely lying inside (a substitute) is walked through as before.
TEST_F(TreeScanTest, AScanStopsAtTheRootOfAnOwnDrive) {
  MakeTree(c_.path(), {"src/app/lib", "src2/x", "work/view/y", "work/nest/deep/z"});
  Start("", ";s=" + C("src") + ",own;v=" + C("work/view") + ";n=" + C("work/nest/deep") + ",own");
  const std::vector<std::string> expected = {"c:",           "c:\\src",         "c:\\src2",
                                             "c:\\src2\\x",  "c:\\work",        "c:\\work\\nest",
                                             "c:\\work\\nest\\deep", "c:\\work\\view", "c:\\work\\view\\y"};
  EXPECT_EQ(Paths(RecordC()), expected);
  OpenDatabase({0x01, 0xFF, 0xFF, 0x02, 'c', ':'});
  kyp::TreeScan(Db(), "", "c:\\", 0, 0, kyp::ScanMode::kAdd, true, false);
  EXPECT_EQ(Paths(FileBytes()), expected);
  // The own drive's scan fills its block from its own root.
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  Db().UsedSize = 0;
  kyp::TreeScan(Db(), "s:", "s:", 1, kyp::kNone, kyp::ScanMode::kRecord, true, true);
  EXPECT_EQ(Paths(BufferBytes()), (std::vector<std::string>{"s:", "s:\\app", "s:\\app\\lib"}));
}

// The walk's lookups go on from the directory above; what it adds must be
// what an md of every directory in walk order adds, also where the records
// do not stand in tree order (a c: directory behind d:'s root, a second
// "a" there) and part of the tree is known.
TEST_F(TreeScanTest, AddModeAddsWhatAnMdOfEachDirectoryInWalkOrderAdds) {
  MakeTree(c_.path(), {"a/b/c/d", "a/b2", "a/zz/y", "m/n", "m/n2/o", "q"});
  Start();
  const std::vector<std::string> walkOrder = Paths(RecordC());
  RecordBytes t;
  const uint16_t c = t.Root('c');
  const uint16_t a = t.Dir(c, "a");
  t.Dir(a, "b2");
  t.Root('d');
  const uint16_t m = t.Record(4, c, "m");
  t.Record(4, c, "a");
  t.Dir(m, "n2");
  t.History(a, 'c');
  for (const char* start : {"c:\\", "c:\\a", "c:\\m"}) {
    SCOPED_TRACE(start);
    Db().DatabaseReadOnly = true;  // neither way saves
    run.settings.LocalMode = 1;
    LoadBuffer(t.bytes());
    for (std::string& identity : run.DriveIdentityTable) identity = " ";
    kyp::TreeScan(Db(), "", start, 0, 0, kyp::ScanMode::kAdd, true, false);
    const std::vector<uint8_t> walked = BufferBytes();
    const auto identities = run.DriveIdentityTable;

    LoadBuffer(t.bytes());
    for (std::string& identity : run.DriveIdentityTable) identity = " ";
    const std::string below = std::string(start) + (std::string(start).back() == '\\' ? "" : "\\");
    for (const std::string& path : walkOrder)
      if (path.size() > below.size() && path.starts_with(below)) kyp::DirectoryCommand(Db(), kyp::DirectoryOperation::kCreate, path, "", true);
    EXPECT_EQ(walked, BufferBytes());
    EXPECT_EQ(identities, run.DriveIdentityTable);
  }
}

TEST_F(TreeScanTest, AddModeShowsEachDirectoryAtColumnTen) {
  Start();
  OpenDatabase({0x01, 0xFF, 0xFF, 0x02, 'c', ':'});
  MakeTree(c_.path(), {"aa", "bb"});
  video::GotoXY(1, 3);
  video::Write("AutoScan ");
  kyp::TreeScan(Db(), "", "c:\\", 0, 0, kyp::ScanMode::kAdd, false, true);
  EXPECT_EQ(RowText(3), "AutoScan c:\\bb");
}

TEST_F(TreeScanTest, ProgressTextNeverWraps) {
  MakeTree(c_.path(), {"aaaaaaaa.aaa/bbbbbbbb.bbb/cccccccc.ccc/dddddddd.ddd/eeeeeeee.eee"});
  Start();
  video::GotoXY(1, 2);
  run.ProgressColumn = 11;
  RecordC();
  const std::string deepest =
      "c:\\aaaaaaaa.aaa\\bbbbbbbb.bbb\\cccccccc.ccc\\dddddddd.ddd\\eeeeeeee.eee";
  // Columns 11 to 79 hold the text; column 80 stays free.
  EXPECT_EQ(RowText(2), std::string(10, ' ') + ("  [6]  " + deepest).substr(0, 69));
  EXPECT_EQ(RowText(3), "");
  EXPECT_EQ(video::WhereY(), 2);
}

// A rescan of c: after its records below the root were taken out: the block
// rebuilt at once must be what the additions of the walk one by one give,
// byte for byte, with the same progress shown and the same drive roots
// noted, wherever c:'s block stands (between d: and e:, history behind), or
// it must refuse and change nothing.
TEST_F(TreeScanTest, RebuiltDriveBlockIsWhatTheAdditionsOneByOneGive) {
  struct Case {
    std::string name;
    std::string moreDrives;  // {c} stands for c:'s folder
    std::vector<std::string> before, after;  // c:'s tree at the scan, and what is made after it
    bool fill;     // d: fills the database so that the additions cannot all fit
    bool rebuilt;
  };
  const std::vector<Case> cases = {
      {"between", "", {"work/old", "Holiday Photos 2024/x", "node_modules/pkg"},
       {"Tax Papers 2024/y", "apps/zz", "apps/Z1", "work/new/deep", "node_modules/other"}, false, true},
      {"empty", "", {}, {}, false, true},
      {"own inside", ";s={c}/src,own", {"src/app", "srcx"}, {"src/lib", "srcx/y"}, false, true},
      {"drive inside", ";v={c}/work/view", {"work/view/y"}, {"work/view/z"}, false, true},
      {"own through a link", ";s={c}/lnk,own", {"real/app"}, {"real/lib"}, false, false},
      {"full", "", {"gone", "work"}, {"work/new", "more"}, true, false},
  };
  setenv("KYP_SKIP", "node_modules", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDriveC(c.name);
    TempDir d, e;
    for (const std::string& dir : c.before) MakeTree(root_, {dir});
    if (c.name == "own through a link") std::filesystem::create_directory_symlink(root_ + "/real", root_ + "/lnk");
    MakeTree(d.path(), {"dwork/sub"});
    MakeTree(e.path(), {"ework"});
    std::string more = ";d=" + d.path() + ",fixed;e=" + e.path() + ",fixed" + c.moreDrives;
    for (size_t at = more.find("{c}"); at != std::string::npos; at = more.find("{c}")) more.replace(at, 3, root_);
    Start("", more);
    if (c.fill) {
      // Sixteen bytes a directory: room for everything scanned now, no more.
      const size_t free = kyp::DirectoryRoom() - ScanImage("dce").size();
      for (size_t k = 0; k < free / 16; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "fill%08zu", k);
        MakeTree(d.path(), {name});
      }
      Start("", more);
    }
    RecordBytes image(ScanImage("dce"));
    EXPECT_EQ(image.bytes()[kyp::kNameField], 'd');  // d: first, c: between d: and e:
    for (const DirRec& r : DecodeDirs(image.bytes()))
      if (r.path == "d:\\dwork\\sub" || r.path == "e:\\ework") image.History(r.offset, r.path[0]);
    for (const std::string& dir : c.after) MakeTree(root_, {dir});
    if (!c.before.empty()) std::filesystem::remove_all(root_ + "/" + c.before[0]);

    struct Outcome {
      std::vector<uint8_t> bytes;
      uint16_t lastTouched;
      std::array<std::string, 26> identities;
      std::string shown;
    };
    const auto rescan = [&](bool rebuild, bool& rebuilt) {
      Start("", more);
      for (std::string& identity : run.DriveIdentityTable) identity = " ";  // as a run starts
      run.settings.LocalMode = 1;  // a full database: no pause for each directory
      LoadBuffer(image.bytes());
      kyp::RemoveSubdirectoryRecords(Db(), "c:\\");
      const std::vector<uint8_t> removed = BufferBytes();
      screen_->lineOutput.clear();
      rebuilt = rebuild && kyp::RebuildDriveBlock(Db(), "c:\\");
      if (rebuild && !rebuilt) {
        EXPECT_EQ(BufferBytes(), removed);
      }
      if (!rebuild) kyp::TreeScan(Db(), "", "c:\\", 0, 0, kyp::ScanMode::kRescan, true, true);
      return Outcome{BufferBytes(), Db().LastTouched, run.DriveIdentityTable, screen_->lineOutput};
    };
    bool rebuilt = false;
    const Outcome oneByOne = rescan(false, rebuilt);
    const Outcome atOnce = rescan(true, rebuilt);
    EXPECT_EQ(rebuilt, c.rebuilt);
    if (!rebuilt) continue;
    EXPECT_EQ(Paths(atOnce.bytes), Paths(oneByOne.bytes));
    EXPECT_EQ(atOnce.bytes, oneByOne.bytes);
    EXPECT_EQ(atOnce.lastTouched, oneByOne.lastTouched);
    EXPECT_EQ(atOnce.identities, oneByOne.identities);
    EXPECT_EQ(atOnce.shown, oneByOne.shown);
    if (c.name == "between") {
      EXPECT_NE(atOnce.shown.find("c:\\work\\new\\deep"), std::string::npos);  // each directory as it goes
    }
    EXPECT_EQ(HistoryBytes(atOnce.bytes), 10u);
  }
  unsetenv("KYP_SKIP");
}

}  // namespace
}  // namespace kyptest
