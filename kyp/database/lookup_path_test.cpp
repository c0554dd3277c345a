/*
 * Checks how a path is matched against the directory records: which record is the deepest one
 * found, how many components are left over, and what the lookup does to the path and to the run's
 * state. The tests load a record buffer before the lookup, since the offsets they expect are those
 * of the loaded bytes. The lookup shortens the path to its last component and may write the drive
 * table and the current directory key, so the tests set those entries first and compare them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::kSmallDatabase;
using kyptest::LoadBuffer;

using LookupTest = kyptest::RunTest;

TEST_F(LookupTest, PathsOfTheSmallDatabase) {
  const struct {
    const char* path;
    // Components without a record, counted from the end: c:\dos\temp\x\y lacks x and y, so 2. The
    // drive counts too, which gives 2 for e:\dos.
    uint8_t missing;
    // Offset of the deepest directory matched, or kNone when not even the drive has a root record.
    uint16_t found;
    const char* left;
  } cases[] = {
      {"c:\\", 0, 0, "c:"},
      {"c:", 0, 0, "c:"},
      {"c:\\dos\\temp", 0, 13, "temp"},
      {"c:\\dos\\temp\\", 0, 13, "temp"},
      {"c:\\dos\\nothere", 1, 6, "nothere"},
      {"c:\\util\\temp", 1, 21, "temp"},  // temp exists, but under dos
      {"d:\\work", 0, 35, "work"},
      {"d:\\work\\d", 1, 35, "d"},        // the history record d under work is no directory
      {"c:\\dos\\temp\\x\\y", 2, 13, "y"},
      {"e:\\dos", 2, kyp::kNone, "dos"},
  };
  for (const auto& c : cases) {
    LoadBuffer(kSmallDatabase);
    std::string path = c.path;
    const kyp::LookupResult r = kyp::LookupPath(kyptest::Db(), path);
    EXPECT_EQ(r.missing, c.missing) << c.path;
    EXPECT_EQ(r.found, c.found) << c.path;
    EXPECT_EQ(path, c.left) << c.path;
  }
}

TEST_F(LookupTest, RootsPassedBecomeKnownDrives) {
  LoadBuffer(kSmallDatabase);
  kyp::run.DriveIdentityTable[3] = "d:\\x";  // known already: kept
  std::string path = "d:\\work";
  kyp::LookupPath(kyptest::Db(), path);
  EXPECT_EQ(kyp::run.DriveIdentityTable[2], "c");
  EXPECT_EQ(kyp::run.DriveIdentityTable[3], "d:\\x");
  EXPECT_EQ(kyp::run.DriveIdentityTable[4], " ");
}

TEST_F(LookupTest, DeepPathsAreFoundWholeAtAnyDepth) {
  // c:\a\b\...\y, 25 levels, then a sibling chain that shares the names.
  kyptest::RecordBytes records;
  uint16_t parent = records.Root('c');
  std::string path = "c:";
  // After the loop parent is the offset of y, the 25th level, and path names that same record.
  for (char name = 'a'; name <= 'y'; ++name) {
    parent = records.Dir(parent, std::string(1, name));
    path += std::string("\\") + name;
  }
  LoadBuffer(records.bytes());
  std::string whole = path;
  kyp::LookupResult r = kyp::LookupPath(kyptest::Db(), whole);
  EXPECT_EQ(r.missing, 0);
  EXPECT_EQ(r.found, parent);
  EXPECT_EQ(whole, "y");

  // Only the leaf is wrong: the deepest directory found is its parent, not a
  // record that happens to carry the leaf's name higher up.
  std::string wrongLeaf = path.substr(0, path.size() - 1) + "a";
  r = kyp::LookupPath(kyptest::Db(), wrongLeaf);
  EXPECT_EQ(r.missing, 1);
  EXPECT_EQ(r.found, kyptest::Db().ParentAt(parent));
}

TEST_F(LookupTest, AnAssignedLetterFindsTheRecordsOfItsDrive) {
  kyptest::MakeTree(C(), {"dos"});
  Start("", ";e=" + C());
  LoadBuffer(kSmallDatabase);
  kyp::run.DriveIdentityTable[4] = kyp::TrueRoot('e');
  ASSERT_EQ(kyp::run.DriveIdentityTable[4], "c:");
  // The key is written with the letter e on purpose: the lookup goes on under c: and must carry
  // the key along with the path.
  kyp::run.CurrentDirKey = "e:\\dos";
  std::string path = "e:\\dos\\temp";
  const kyp::LookupResult r = kyp::LookupPath(kyptest::Db(), path);
  EXPECT_EQ(r.missing, 0);
  EXPECT_EQ(r.found, 13);
  EXPECT_EQ(kyp::run.CurrentDirKey, "c:\\dos");

  // A letter known only as itself is not looked for elsewhere.
  kyp::run.DriveIdentityTable[4] = "e";
  kyp::run.CurrentDirKey = "e:\\dos";
  path = "e:\\dos";
  EXPECT_EQ(kyp::LookupPath(kyptest::Db(), path).missing, 2);
  EXPECT_EQ(kyp::run.CurrentDirKey, "e:\\dos");
}

TEST_F(LookupTest, DatabaseDrivesInDatabaseOrder) {
  LoadBuffer(kSmallDatabase);
  EXPECT_EQ(kyp::ListDatabaseDrives(kyptest::Db()), "cd");
  // Two root records and nothing else, x: before a:, so a sorted list would give "ax" and fail.
  LoadBuffer({0x01, 0xFF, 0xFF, 0x02, 'x', ':', 0x01, 0xFF, 0xFF, 0x02, 'a', ':'});
  EXPECT_EQ(kyp::ListDatabaseDrives(kyptest::Db()), "xa");
}

}  // namespace
