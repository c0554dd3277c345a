/*
 * Checks letter folding, path expansion and the classification of drives. The drive tests share a
 * fixture that prepares folders and a drive list, and each starts a run with that list before
 * asking about any letter. Several letters lead into the same folders, so one directory can be
 * reached under different names and the tests can tell a typed path from its true name.
 */
#include "kyp/database/path_utils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "kyp/base/run_state.h"
#include "platform/dos.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The characters @ [ ` { are the direct neighbours of A, Z, a and z, so a range that is off by one
// shows up. Bytes above 0x7F must stay as they are. The literals are split after \x8E and \x84
// because a following B or b would be read as another hex digit.
TEST(CaseFolding, OnlyAsciiLettersChange) {
  const struct {
    std::string in, lower, upper;
  } cases[] = {
      {"C:\\DOS\\\x8E" "B", "c:\\dos\\\x8E" "b", "C:\\DOS\\\x8E" "B"},
      {"c:\\dos\\\x84" "b", "c:\\dos\\\x84" "b", "C:\\DOS\\\x84" "B"},
      {"@[`{09 z", "@[`{09 z", "@[`{09 Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kyp::Lower(c.in), c.lower) << c.in;
    EXPECT_EQ(kyp::Upper(c.in), c.upper) << c.in;
    std::string s = c.in;
    kyp::LowerCase(s);
    EXPECT_EQ(s, c.lower);
    kyp::UpperCase(s);
    EXPECT_EQ(s, c.upper);
  }
}

// Drives c: and d:, e: a folder of c:, f: removable, g: c:'s folder again.
class DriveTest : public kyptest::RunTest {
 protected:
  DriveTest() : RunTest({.driveD = true}) {}
  void SetUp() override {
    RunTest::SetUp();
    // Making work/src also makes c:\work, the folder that e: stands for; e:\src is therefore
    // c:\work\src.
    kyptest::MakeTree(C(), {"a/b/c", "work/src"});
    kyptest::MakeTree(D(), {"work"});
    moreDrives_ = ";e=" + C("work") + ";f=" + f_.path() + ",removable;g=" + C();
  }
  kyptest::TempDir f_;
};

TEST_F(DriveTest, ExpandPathForms) {
  kyptest::StartIn(Drives(), C("a/b/c"));
  // Gives d: a current directory of its own while c: stays the current drive, so "D:PROJ" starts
  // from d:\work but "." still means c:\a\b\c. From there "..." climbs two levels and "...."
  // three.
  ASSERT_EQ(dos::ChangeDirectory("d:\\work"), dos::kOk);
  const struct {
    const char* typed;
    const char* expanded;
  } cases[] = {
      {"...", "c:\\a"},
      {"....", "c:\\"},
      {".", "c:\\a\\b\\c"},
      {"c:", "c:*"},
      {"D:", "d:*"},
      {"D:PROJ", "d:\\work\\proj"},
      {"d:..", "d:\\"},
      {"\\WORK\\Src\\", "c:\\work\\src"},
      {"..\\..\\NEW", "c:\\a\\new"},
  };
  for (const auto& c : cases) EXPECT_EQ(kyp::ExpandPath(c.typed), c.expanded) << c.typed;
}

TEST_F(DriveTest, ExpandPathKeepsLongPathsWhole) {
  // Cut short, a path would name another directory; beyond 255 characters
  // it is refused where it is used.
  kyptest::StartIn(Drives(), C());
  // With 9 characters a level, 10 levels make 92 characters and 40 make 362, one on each side of
  // the 255 limit.
  for (int levels : {10, 40}) {
    std::string typed = "c:";
    for (int i = 0; i < levels; ++i) typed += "\\abcdefgh";
    EXPECT_EQ(kyp::ExpandPath(typed), typed) << levels;
  }
}

TEST_F(DriveTest, TrueNamesReplaceASubstitutedDrive) {
  kyptest::StartIn(Drives(), C());
  // Entry 2 is c:, not e:, for the expanded path begins with c:. It is filled first so that its
  // reset to a blank can be seen.
  kyp::run.DriveIdentityTable[2] = "c";
  EXPECT_EQ(kyp::ExpandPathWithTrueNames("e:\\src"), "c:\\work\\src");
  EXPECT_EQ(kyp::run.DriveIdentityTable[2], " ");  // the letter the path now carries
  EXPECT_EQ(kyp::ExpandPathWithTrueNames("d:\\work"), "d:\\work");
  EXPECT_EQ(kyp::ExpandPath("e:\\src"), "e:\\src");
}

TEST_F(DriveTest, DriveClassesAndTrueRoots) {
  kyptest::StartIn(Drives(), C());
  using enum kyp::DriveType;
  // The folder behind g: is the root of c:, so its true root is the plain "c:", while e: keeps the
  // directory part. The upper-case C must answer as the lower-case one does.
  const struct {
    char letter;
    kyp::DriveType type;
    bool active;
    const char* root;  // nullptr: begins with a blank
  } cases[] = {
      {'c', kFixed, true, "c:"},        {'C', kFixed, true, "c:"},      {'d', kFixed, true, "d:"},
      {'e', kFixed, true, "c:\\work"},  {'f', kRemovable, true, "f:"},  {'g', kFixed, true, "c:"},
      {'q', static_cast<kyp::DriveType>(dos::kInvalidDrive), false, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kyp::DriveTypeCode(c.letter), c.type) << c.letter;
    EXPECT_EQ(kyp::DriveActive(c.letter), c.active) << c.letter;
    const std::string root = kyp::TrueRoot(c.letter);
    if (c.root) {
      EXPECT_EQ(root, c.root) << c.letter;
    } else {
      ASSERT_FALSE(root.empty());
      EXPECT_EQ(root[0], ' ') << c.letter;
    }
  }
}

// Whether a drive is active is told before its type is asked, and agrees
// with the type: a root that is gone or is a file is not.
TEST_F(DriveTest, ActiveBeforeTheTypeIsAsked) {
  kyptest::MakeTree(C(), {"gone"});
  kyptest::WriteFile(C("afile"), "x");
  kyptest::StartIn(Drives() + ";h=" + C("gone") + ";i=" + C("afile"), C());
  // Removed only after the start, so that h: is a listed drive whose root has vanished.
  ASSERT_EQ(rmdir(C("gone").c_str()), 0);
  const struct {
    char letter;
    bool active;
  } cases[] = {{'c', true}, {'e', true}, {'f', true}, {'h', false}, {'i', false}, {'q', false}, {'1', false}};
  for (const auto& c : cases) EXPECT_EQ(kyp::DriveActive(c.letter), c.active) << c.letter;
  // A second loop on purpose: in the first, no letter's type has been asked yet in this test, so
  // DriveActive has to answer on its own.
  for (const auto& c : cases) EXPECT_EQ(kyp::Answers(kyp::DriveTypeCode(c.letter)), c.active) << c.letter;
}

}  // namespace
