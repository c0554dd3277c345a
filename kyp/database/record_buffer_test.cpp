/*
 * Checks the walks over raw record bytes: rebuilding a path from a record, finding where the
 * history starts, and reading fields at or beyond the buffer's end. Most tests load a byte list
 * and compare against offsets worked out from it. A record is a name position, a two-byte parent
 * with the low byte first, a name length and the name, so c: takes 6 bytes and dos 7. Damaged
 * lists must end the run with the corruption message instead of giving a path.
 */
#include "kyp/database/record_buffer.h"

#include <gtest/gtest.h>

#include "kyp/base/run_state.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::kSmallDatabase;
using kyptest::LoadBuffer;

// The messages name c:\kyp.idx as the database.
class RecordBufferTest : public kyptest::RunTest {
 protected:
  RecordBufferTest() : RunTest({.startInRoot = true}) {}
};

// Offsets 43 and 48 are history records and give the paths of their Targets, 35 and 13. A root
// alone gets a trailing backslash, which is absent once a directory follows.
TEST_F(RecordBufferTest, RecordPathOfEveryRecordOfTheSmallDatabase) {
  LoadBuffer(kSmallDatabase);
  const struct {
    uint16_t offset;
    const char* path;
  } cases[] = {
      {0, "c:\\"},        {6, "c:\\dos"},     {13, "c:\\dos\\temp"}, {21, "c:\\util"},
      {29, "d:\\"},       {35, "d:\\work"},   {43, "d:\\work"},      {48, "c:\\dos\\temp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kyp::RecordPath(kyptest::Db(), c.offset), c.path) << c.offset;
  }
}

TEST_F(RecordBufferTest, FieldsOfTheSmallDatabase) {
  LoadBuffer(kSmallDatabase);
  // Positions count from 1: in c:\dos\temp the t of temp is the 8th character.
  EXPECT_EQ(kyptest::Db().NamePosAt(13), 8);
  EXPECT_EQ(kyptest::Db().ParentAt(13), 6);
  EXPECT_EQ(kyptest::Db().ParentAt(43), 35);  // a history record's Target
  EXPECT_EQ(kyptest::Db().NameAt(21), "util");
  EXPECT_TRUE(kyptest::Db().IsDriveRoot(29));
  EXPECT_FALSE(kyptest::Db().IsDriveRoot(35));
  EXPECT_TRUE(kyptest::Db().IsHistoryRecord(48));
  EXPECT_FALSE(kyptest::Db().IsHistoryRecord(35));
  // 6 plus a header of 4 plus the 3 letters of dos.
  EXPECT_EQ(kyptest::Db().NextRecord(6), 13u);
}

TEST_F(RecordBufferTest, RecordPathOfTheLongestPath) {
  // NamePos 250 and 6 characters: 255, filled with blanks where the chain
  // does not reach (a tree the scan writes has no gaps).
  LoadBuffer({0x01, 0xFF, 0xFF, 0x02, 'c', ':', 250, 0x00, 0x00, 6, 'a', 'b', 'c', 'd', 'e', 'f'});
  // The name fills 250 to 255 and its backslash 249; c: fills 1 and 2, which leaves 3 to 248, 246
  // blanks.
  EXPECT_EQ(kyp::RecordPath(kyptest::Db(), 6), "c:" + std::string(246, ' ') + "\\abcdef");
}

TEST_F(RecordBufferTest, HistoryStartWithAndWithoutHistory) {
  LoadBuffer(kSmallDatabase);
  EXPECT_EQ(kyp::FindHistoryStart(kyptest::Db()), 43);
  // Cut off before the first history record: the walk meets none and returns UsedSize, again 43.
  LoadBuffer(std::vector<uint8_t>(kSmallDatabase.begin(), kSmallDatabase.begin() + 43));
  EXPECT_EQ(kyp::FindHistoryStart(kyptest::Db()), 43);
  LoadBuffer({0x01, 0xFF, 0xFF, 0x02, 'c', ':'});
  EXPECT_EQ(kyp::FindHistoryStart(kyptest::Db()), 6);
  EXPECT_EQ(kyp::RecordPath(kyptest::Db(), 0), "c:\\");
}

TEST_F(RecordBufferTest, ByteAccessBeyondTheBufferIsHarmless) {
  kyptest::Db().RecordBuffer.assign(8, 0xAB);
  kyptest::Db().UsedSize = 8;
  EXPECT_EQ(kyptest::Db().ByteAt(7), 0xAB);
  EXPECT_EQ(kyptest::Db().ByteAt(8), 0);
  EXPECT_EQ(kyptest::Db().ByteAt(0xFFFFFFu), 0);
  kyptest::Db().SetParentAt(7, 0x1234);  // would reach past the end: ignored
  EXPECT_EQ(kyptest::Db().ByteAt(7), 0xAB);
  // A length byte that points past the end is seen as such, not followed.
  EXPECT_EQ(kyptest::Db().NextRecord(4), 4u + 0xAB + 4u);
}

// In the cycle, the record at 11 names 6, which is allowed, but 6 names 11, and a parent that does
// not lie before its child stops the walk. The Target 0x40 is offset 64, past the 11 bytes in use.
TEST_F(RecordBufferTest, DamagedParentChainsEndWithTheCorruptionMessage) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t offset;
  } cases[] = {
      {"name of 13", {0x01, 0xFF, 0xFF, 0x02, 'c', ':', 0x04, 0x00, 0x00, 13,
                      'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm'}, 6},
      {"parent is itself", {0x01, 0xFF, 0xFF, 0x02, 'c', ':', 0x04, 0x06, 0x00, 0x01, 'a'}, 6},
      {"parent cycle", {0x01, 0xFF, 0xFF, 0x02, 'c', ':', 0x04, 0x0B, 0x00, 0x01, 'a',
                        0x06, 0x06, 0x00, 0x01, 'b'}, 11},
      {"history target past the end", {0x01, 0xFF, 0xFF, 0x02, 'c', ':', 0x00, 0x40, 0x00, 0x01, 'c'}, 6},
      // NamePos 250 and 7 characters: a path of 256, more than a DOS path holds.
      {"path of 256", {0x01, 0xFF, 0xFF, 0x02, 'c', ':', 250, 0x00, 0x00, 7,
                       'a', 'b', 'c', 'd', 'e', 'f', 'g'}, 6},
  };
  for (const auto& c : cases) {
    LoadBuffer(c.bytes);
    // Emptied for each case, since the comparison below expects one message and nothing before it.
    out_.clear();
    EXPECT_EQ(kyptest::ExitCodeOf([&] { kyp::RecordPath(kyptest::Db(), c.offset); }), kyp::ExitCode::kCorrupted) << c.what;
    EXPECT_EQ(out_, "KYP: c:\\kyp.idx is corrupted; to correct call kyp /scan or kyp /qscan.\n") << c.what;
  }
}

}  // namespace
