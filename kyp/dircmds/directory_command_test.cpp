/*
 * Runs md, rd and ren against a directory tree on disk and a database scanned from it, then checks
 * that both agree. A test builds the tree and the scan with Prepare, issues a command through Run,
 * and looks at the exit code, the output or screen row, the tree and the database file. A recorded
 * change is compared byte for byte with a new scan of the disk, a refused one with the bytes kept
 * in before_. In LocalMode disk and database part on purpose, so there a list of paths is compared
 * instead.
 */
#include "kyp/dircmds/directory_command.h"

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
namespace fs = std::filesystem;

// Prepare must come before Run, since it opens the database that Run changes and fills before_.
// Tests that loop over cases take a new drive for each round and close the database file at its
// end.
class DirectoryCommandTest : public RunTest {
 protected:
  // c:\file.txt, c:\full (holds a file), c:\work\old\sub, c:\work\proj\src;
  // all in the database.  KYP starts in c:\rel.
  void Prepare(const std::string& rel = "") {
    MakeTree(root_, {"full", "work/old/sub", "work/proj/src"});
    WriteFile(root_ + "/file.txt", "x");
    WriteFile(root_ + "/full/keep", "x");
    Start();
    OpenScannedDatabase();
    // The scan is done by now; this second start only sets the directory the command is run from.
    Start(rel);
    before_ = FileBytes();
  }

  // Gives the exit code when the command ends the run, and -1 when it simply returns, as it does
  // after success and after interactive failures.
  int Run(const std::string& cmd, const std::string& a1, const std::string& a2 = "",
          bool interactive = false) {
    run.CommandTail = cmd + " " + a1 + (a2.empty() ? "" : " " + a2);
    const auto op = kyp::DirectoryOperationNamed(cmd);
    EXPECT_TRUE(op) << cmd;
    return ExitCodeOf([&] { kyp::DirectoryCommand(Db(), op.value_or(kyp::DirectoryOperation::kCreate), a1, a2, interactive); });
  }

  // The database the disk now calls for.
  std::vector<uint8_t> FreshScan() {
    // The buffer is set aside and loaded back, so that comparing with a new scan leaves the
    // database under test as it was.
    const auto saved = BufferBytes();
    auto image = ScanImage("c");
    LoadBuffer(saved);
    return image;
  }

  bool OnDisk(const std::string& rel) const { return fs::is_directory(root_ + "/" + rel); }

  std::vector<uint8_t> before_;
};

// The words of the command line that name an operation; any other word is
// an unknown command (the driver says so).
TEST(DirectoryOperationTest, CommandWords) {
  using enum kyp::DirectoryOperation;
  // "m" and "mdx" show that a word has to match whole: neither a shortened nor a lengthened one is
  // taken.
  const std::pair<const char*, std::optional<kyp::DirectoryOperation>> cases[] = {
      {"md", kCreate}, {"mkdir", kCreate}, {"rd", kRemove}, {"rmdir", kRemove}, {"ren", kRename},
      {"rename", kRename}, {"foo", std::nullopt}, {"m", std::nullopt}, {"mdx", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [word, op] : cases) EXPECT_EQ(kyp::DirectoryOperationNamed(word), op) << word;
}

TEST_F(DirectoryCommandTest, CommandLineFailuresEndTheRunWithTheirCode) {
  struct Case {
    std::string cmd, a1, a2;
    int code;
    std::string message;
  };
  // The ren cases follow the order of checks in RenameOnDisk: unequal parents give 15, a file or a
  // missing path gives 14, and only then does the rename itself fail with 13, here because old
  // exists. "rd ." fails because c:\full holds the file keep.
  const std::vector<Case> cases = {
      {"md", "c:\\work", "", 5, "KYP: unable to create directory c:\\work\n"},
      {"mkdir", "c:\\nothere\\new", "", 5, "KYP: unable to create directory c:\\nothere\\new\n"},
      {"rd", ".", "", 6, "KYP: unable to remove directory c:\\full\n"},
      {"rmdir", "c:\\work\\nothere", "", 6, "KYP: unable to remove directory c:\\work\\nothere\n"},
      {"ren", "c:\\file.txt", "x", 14, "KYP: not a directory: c:\\file.txt\n"},
      {"ren", "c:\\work\\nothere", "x", 14, "KYP: not a directory: c:\\work\\nothere\n"},
      {"ren", "c:\\work\\proj", "c:\\full\\x", 15,
       "KYP: directories must have equal parents for rename\n"},
      {"rename", "c:\\work\\proj", "old", 13,
       "KYP: unable to rename directory c:\\work\\proj to c:\\work\\old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.a1);
    FreshDriveC(c.cmd + std::to_string(c.code));
    Prepare("full");
    out_.clear();
    EXPECT_EQ(Run(c.cmd, c.a1, c.a2), c.code);
    EXPECT_EQ(out_, c.message);
    // The disk step comes first and its failure ends the command, so the database is never
    // reached.
    EXPECT_EQ(FileBytes(), before_);
    EXPECT_EQ(CurrentDirectory(), "c:\\full");  // back where it started
    EXPECT_TRUE(OnDisk("work/proj/src") && OnDisk("full") && OnDisk("work/old"));
    Db().DatabaseFile.Close();
  }
}

TEST_F(DirectoryCommandTest, ParentsThatNameTheSameDirectoryAllowRename) {
  int n = 0;
  // The start is c:\work, so all three spellings expand to the parent that proj has. Zeta is as
  // long as proj and still sorts last, so the record is rewritten where it stands.
  for (const std::string newName : {"c:\\work\\zeta", ".\\zeta", "..\\work\\zeta"}) {
    SCOPED_TRACE(newName);
    FreshDriveC("p" + std::to_string(++n));
    Prepare("work");
    EXPECT_EQ(Run("ren", "proj", newName), -1);
    EXPECT_TRUE(OnDisk("work/zeta/src"));
    EXPECT_EQ(FileBytes(), FreshScan());
    Db().DatabaseFile.Close();
  }
}

TEST_F(DirectoryCommandTest, MdAddsUnderAKnownParentInSortedPlace) {
  Prepare();
  EXPECT_EQ(Run("md", "work\\new"), -1);
  EXPECT_TRUE(OnDisk("work/new"));
  EXPECT_EQ(out_, "");
  EXPECT_EQ(Paths(FileBytes()),
            (std::vector<std::string>{"c:", "c:\\full", "c:\\work", "c:\\work\\new",
                                      "c:\\work\\old", "c:\\work\\old\\sub", "c:\\work\\proj",
                                      "c:\\work\\proj\\src"}));
  // Equal bytes prove more than the path list does: new goes in ahead of old, so the records
  // behind it shift and their parent offsets have to follow.
  EXPECT_EQ(FileBytes(), FreshScan());
  EXPECT_EQ(CurrentDirectory(), "c:\\");
}

TEST_F(DirectoryCommandTest, MdUnderAnUnknownParentChangesOnlyTheDisk) {
  Prepare();
  // Made after the scan, so the database does not know it. Two components of later\new are then
  // missing, and a record is added only when exactly one is.
  MakeTree(root_, {"later"});
  EXPECT_EQ(Run("md", "later\\new"), -1);
  EXPECT_TRUE(OnDisk("later/new"));
  EXPECT_EQ(FileBytes(), before_);
}

TEST_F(DirectoryCommandTest, RdOfTheCurrentDirectoryLeavesTheUserInItsParent) {
  // The tree has to exist before Prepare scans it, so that stale is recorded; once it is gone from
  // disk, rd can succeed and must drop its record along with that of gone.
  MakeTree(root_, {"work/gone/stale"});
  Prepare();
  fs::remove(root_ + "/work/gone/stale");  // still in the database
  Start("work/gone");
  EXPECT_EQ(Run("rd", "."), -1);
  EXPECT_FALSE(OnDisk("work/gone"));
  EXPECT_EQ(CurrentDirectory(), "c:\\work");
  EXPECT_EQ(run.StartDir, "c:\\work");
  EXPECT_EQ(FileBytes(), FreshScan());
}

TEST_F(DirectoryCommandTest, RenKeepsTheSubtreeAndComesBackIntoTheRenamedStart) {
  struct Case {
    std::string start, a1, a2;
    std::string after;  // current directory afterwards
  };
  // Against the four letters of proj, zeta keeps the record's size, aaa shrinks it by one and
  // project grows it by three. Only aaa has to pass old and its subtree.
  const std::vector<Case> cases = {
      {"work/proj", ".", "zeta", "c:\\work\\zeta"},   // moves behind its siblings
      {"work/proj", ".", "aaa", "c:\\work\\aaa"},     // moves in front of them
      {"", "work\\proj", "project", "c:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a2);
    FreshDriveC(c.a2);
    Prepare(c.start);
    EXPECT_EQ(Run("ren", c.a1, c.a2), -1);
    EXPECT_TRUE(OnDisk("work/" + c.a2 + "/src"));
    // When the start itself is renamed, StartDir takes the new name before the command goes back
    // to it.
    EXPECT_EQ(CurrentDirectory(), c.after);
    EXPECT_EQ(FileBytes(), FreshScan());
    Db().DatabaseFile.Close();
  }
}

TEST_F(DirectoryCommandTest, LocalModeChangesOnlyTheDatabaseAndSaysSo) {
  struct Case {
    std::string cmd, a1;
    std::string line;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"md", "c:\\work\\newdir", "Locally added: c:\\work\\newdir\n",
       {"c:", "c:\\full", "c:\\work", "c:\\work\\newdir", "c:\\work\\old", "c:\\work\\old\\sub",
        "c:\\work\\proj", "c:\\work\\proj\\src"}},
      {"rd", "c:\\work\\old", "removed from database c:\\work\\old and its subdirectories\n",
       {"c:", "c:\\full", "c:\\work", "c:\\work\\proj", "c:\\work\\proj\\src"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    FreshDriveC(c.cmd);
    Prepare("full");
    run.settings.LocalMode = 1;
    out_.clear();
    EXPECT_EQ(Run(c.cmd, c.a1), -1);
    EXPECT_EQ(out_, c.line);
    EXPECT_EQ(Paths(FileBytes()), c.after);
    // The file matches the buffer only if the change was also saved, not just made in memory.
    EXPECT_EQ(FileBytes(), BufferBytes());
    EXPECT_FALSE(OnDisk("work/newdir"));
    EXPECT_TRUE(OnDisk("work/old/sub"));
    EXPECT_EQ(CurrentDirectory(), "c:\\full");
    Db().DatabaseFile.Close();
  }
}

TEST_F(DirectoryCommandTest, InteractiveFailuresLeaveAMarkAndReturn) {
  struct Case {
    std::string cmd, a1, a2;
    std::string mark;
  };
  // Only a removal that is denied access adds the "[not empty]" part; a missing directory fails
  // with another error and gets the plain mark.
  const std::vector<Case> cases = {
      {"md", "work", "", " ** NOT created **"},
      {"rmdir", "full", "", " [not empty] ** NOT **"},
      {"rd", "work\\nothere", "", " ** NOT **"},
      {"ren", "work\\proj", "old", " ** NOT renamed **"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.a1);
    // Four letters are enough to tell the rounds apart and leave out the backslash of paths such
    // as work\proj.
    FreshDriveC(c.cmd + c.a1.substr(0, 4));
    Prepare();
    video::ClrScr();
    video::GotoXY(1, 5);
    video::Write("DO IT");
    EXPECT_EQ(Run(c.cmd, c.a1, c.a2, true), -1);
    EXPECT_EQ(RowText(5), "DO IT" + c.mark);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(FileBytes(), before_);
    Db().DatabaseFile.Close();
  }
}

}  // namespace
}  // namespace kyptest

namespace kyptest {
namespace {

TEST_F(DirectoryCommandTest, RemovingTheStartDirectoryStepsOutOfItFirst) {
  Prepare("full");
  video::GotoXY(1, 2);
  // Not empty: the removal fails after the step to the parent, and the
  // window's caller finds the program there.
  EXPECT_EQ(Run("rd", ".", "", true), -1);
  EXPECT_EQ(RowText(2), " [not empty] ** NOT **");
  EXPECT_EQ(CurrentDirectory(), "c:\\");
  // StartDir changes only after a successful removal. The failed disk step returns before the way
  // back, so the current directory and StartDir differ here.
  EXPECT_EQ(kyp::run.StartDir, "c:\\full");
}

}  // namespace
}  // namespace kyptest
