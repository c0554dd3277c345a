#include "kyp/base/change_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "platform/dos.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace kyptest {
namespace {

class ChangeDirectoryTest : public RunTest {};

TEST_F(ChangeDirectoryTest, DriveFirstThenDirectory) {
  struct Case {
    std::string path;
    bool ok;
    std::string after;  // current drive and directory afterwards
  };
  TempDir d;
  MakeTree(d.path(), {"data"});
  MakeTree(root_, {"work/src"});
  const std::vector<Case> cases = {
      {"c:\\work\\src", true, "c:\\work\\src"},
      {"C:\\WORK", true, "c:\\work"},
      {"q:\\", false, "c:\\"},              // no such drive: nothing changes
      {"c:\\nothere", false, "c:\\"},
      {"d:\\nothere", false, "d:\\"},       // the drive stays selected
      {"d:\\data", true, "d:\\data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StartIn("c=" + root_ + ";d=" + d.path(), root_);
    EXPECT_EQ(kyp::ChangeDriveAndDirectory(c.path), c.ok);
    EXPECT_EQ(CurrentDirectory(), c.after);
  }
}

// The start directory removed during the run: a path relative to it is not
// found, and is never taken from the drive's root instead; an absolute path
// still goes where it points.
TEST_F(ChangeDirectoryTest, RelativeToAStartRemovedDuringTheRunIsNotFound) {
  MakeTree(root_, {"gone", "foo"});
  struct Case {
    std::string path;
    bool ok;
    std::string after;
  };
  const Case cases[] = {
      {"c:foo", false, "c:\\gone"},
      {"c:\\foo", true, "c:\\foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MakeTree(root_, {"gone"});
    StartIn("c=" + root_, root_ + "/gone");
    ASSERT_EQ(CurrentDirectory(), "c:\\gone");
    std::filesystem::remove(root_ + "/gone");
    EXPECT_EQ(kyp::ChangeDriveAndDirectory(c.path), c.ok);
    EXPECT_EQ(CurrentDirectory(), c.after);
  }
}

}  // namespace
}  // namespace kyptest
