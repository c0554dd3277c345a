/*
 * Checks adding, removing, renaming and swapping directory records by comparing all used buffer
 * bytes with a hand-written result. A record is one byte for the place of its name in the full
 * path (0 in a history record), the parent's offset low byte first, a length byte and the name.
 * Parents and history records refer to a directory by its offset, so an edit that shifts records
 * must also correct these references, and the expected bytes show both. The tests load the buffer
 * before editing, since an edit changes it in place.
 */
#include "kyp/database/edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "platform/dos.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kyptest::BufferBytes;
using kyptest::kSmallDatabase;
using kyptest::LoadBuffer;

using EditTest = kyptest::RunTest;

// Siblings are kept in name order, each followed by its whole subtree, so a new record goes in
// front of the next greater sibling. Adding bin puts 7 bytes at offset 6: dos moves from 6 to 13,
// so temp's parent becomes 0x0D, and the history record on temp goes from 13 to 20 (0x14).
TEST_F(EditTest, AddDirRecordExamples) {
  const struct {
    const char* name;
    uint16_t parent;
    // Offset at which the new record lands, also expected in LastTouched.
    uint16_t at;
    Bytes expected;
  } cases[] = {
      {"bin", 0, 6,
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x03, 'b', 'i', 'n',
        0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',  0x08, 0x0D, 0x00, 0x04, 't', 'e', 'm', 'p',
        0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',
        0x04, 0x24, 0x00, 0x04, 'w', 'o', 'r', 'k',  0x00, 0x2A, 0x00, 0x01, 'd',
        0x00, 0x14, 0x00, 0x01, 'c'}},
      {"tmp", 0, 21,
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',
        0x08, 0x06, 0x00, 0x04, 't', 'e', 'm', 'p',  0x04, 0x00, 0x00, 0x03, 't', 'm', 'p',
        0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',
        0x04, 0x24, 0x00, 0x04, 'w', 'o', 'r', 'k',  0x00, 0x2A, 0x00, 0x01, 'd',
        0x00, 0x0D, 0x00, 0x01, 'c'}},
      // Greater than every sibling of the last directory: lands at HistoryStart.
      {"zz", 29, 43,
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',
        0x08, 0x06, 0x00, 0x04, 't', 'e', 'm', 'p',  0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',
        0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x1D, 0x00, 0x04, 'w', 'o', 'r', 'k',
        0x04, 0x1D, 0x00, 0x02, 'z', 'z',  0x00, 0x23, 0x00, 0x01, 'd',
        0x00, 0x0D, 0x00, 0x01, 'c'}},
      // A name that begins with its smaller sibling's name sorts after it.
      {"dosx", 0, 21,
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',
        0x08, 0x06, 0x00, 0x04, 't', 'e', 'm', 'p',  0x04, 0x00, 0x00, 0x04, 'd', 'o', 's', 'x',
        0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',
        0x04, 0x25, 0x00, 0x04, 'w', 'o', 'r', 'k',  0x00, 0x2B, 0x00, 0x01, 'd',
        0x00, 0x0D, 0x00, 0x01, 'c'}},
  };
  // Offsets in the table hold for the unedited small database only, so it is loaded anew for each
  // case.
  for (const auto& c : cases) {
    LoadBuffer(kSmallDatabase);
    kyp::AddDirRecord(kyptest::Db(), c.parent, c.name, false);
    EXPECT_EQ(BufferBytes(), c.expected) << c.name;
    EXPECT_EQ(kyptest::Db().LastTouched, c.at) << c.name;
  }
}

// Removing dos at 6 takes temp along, 15 bytes in all, so d: moves from 29 to 14 (0x0E) and work
// from 35 to 20 (0x14). With keepSelf only the 8 bytes of temp go and the cut starts at 13, behind
// dos. History records on removed directories disappear too, and under keepSelf the one on dos
// itself goes as well although dos stays.
TEST_F(EditTest, RemoveDirRecordWithAndWithoutKeepSelf) {
  Bytes withDosInHistory = kSmallDatabase;
  // A third history record, on dos at 6, shows what happens to an entry for the named directory
  // itself, not just for one below it.
  withDosInHistory.insert(withDosInHistory.end(), {0x00, 0x06, 0x00, 0x01, 'c'});
  const struct {
    const char* what;
    uint16_t offset;
    bool keepSelf;
    // Where the removed bytes began, which LastTouched must report.
    uint16_t start;
    Bytes expected;
  } cases[] = {
      {"dos and temp", 6, false, 6,
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',
        0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x0E, 0x00, 0x04, 'w', 'o', 'r', 'k',
        0x00, 0x14, 0x00, 0x01, 'd'}},
      {"temp below dos", 6, true, 13,
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',
        0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',
        0x04, 0x15, 0x00, 0x04, 'w', 'o', 'r', 'k',  0x00, 0x1B, 0x00, 0x01, 'd'}},
      {"drive c", 0, false, 0,
       {0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x00, 0x00, 0x04, 'w', 'o', 'r', 'k',
        0x00, 0x06, 0x00, 0x01, 'd'}},
      {"the last directory", 35, false, 35,
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',
        0x08, 0x06, 0x00, 0x04, 't', 'e', 'm', 'p',  0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',
        0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x00, 0x0D, 0x00, 0x01, 'c', 0x00, 0x06, 0x00, 0x01, 'c'}},
  };
  for (const auto& c : cases) {
    LoadBuffer(withDosInHistory);
    kyp::RemoveDirRecord(kyptest::Db(), c.offset, false, c.keepSelf);
    EXPECT_EQ(BufferBytes(), c.expected) << c.what;
    EXPECT_EQ(kyptest::Db().LastTouched, c.start) << c.what;
  }
}

// c:\p with alpha, beta (holding x) and gamma (holding g1); d:\w; history
// naming x, g1 and beta.
const Bytes kSiblings = {
    0x01, 0xFF, 0xFF, 0x02, 'c', ':',                 // 0
    0x04, 0x00, 0x00, 0x01, 'p',                      // 6
    0x06, 0x06, 0x00, 0x05, 'a', 'l', 'p', 'h', 'a',  // 11
    0x06, 0x06, 0x00, 0x04, 'b', 'e', 't', 'a',       // 20
    0x0B, 0x14, 0x00, 0x01, 'x',                      // 28
    0x06, 0x06, 0x00, 0x05, 'g', 'a', 'm', 'm', 'a',  // 33
    0x0C, 0x21, 0x00, 0x02, 'g', '1',                 // 42
    0x01, 0xFF, 0xFF, 0x02, 'd', ':',                 // 48
    0x04, 0x30, 0x00, 0x01, 'w',                      // 54
    0x00, 0x1C, 0x00, 0x01, 'c',                      // 59 x
    0x00, 0x2A, 0x00, 0x01, 'c',                      // 64 g1
    0x00, 0x14, 0x00, 0x01, 'c',                      // 69 beta
};

// Renaming beta to zeta moves its block of 13 bytes behind gamma's 15, so gamma lands at 20 and
// zeta at 35 (0x23), and the three history records follow their directories. Renaming to delta
// keeps the place but adds a byte, which moves gamma from 33 to 34 and the name position of x from
// 11 to 12. Renaming gamma to aa moves it in front of alpha and shortens the name position of g1
// from 12 to 9.
TEST_F(EditTest, RenameDirRecordMovesTheSubtreeToItsSortedPlace) {
  const struct {
    uint16_t offset;
    const char* name;
    Bytes expected;
  } cases[] = {
      {20, "zeta",
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x01, 'p',
        0x06, 0x06, 0x00, 0x05, 'a', 'l', 'p', 'h', 'a',  0x06, 0x06, 0x00, 0x05, 'g', 'a', 'm', 'm', 'a',
        0x0C, 0x14, 0x00, 0x02, 'g', '1',  0x06, 0x06, 0x00, 0x04, 'z', 'e', 't', 'a',
        0x0B, 0x23, 0x00, 0x01, 'x',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x30, 0x00, 0x01, 'w',
        0x00, 0x2B, 0x00, 0x01, 'c',  0x00, 0x1D, 0x00, 0x01, 'c',  0x00, 0x23, 0x00, 0x01, 'c'}},
      {20, "delta",
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x01, 'p',
        0x06, 0x06, 0x00, 0x05, 'a', 'l', 'p', 'h', 'a',  0x06, 0x06, 0x00, 0x05, 'd', 'e', 'l', 't', 'a',
        0x0C, 0x14, 0x00, 0x01, 'x',  0x06, 0x06, 0x00, 0x05, 'g', 'a', 'm', 'm', 'a',
        0x0C, 0x22, 0x00, 0x02, 'g', '1',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x31, 0x00, 0x01, 'w',
        0x00, 0x1D, 0x00, 0x01, 'c',  0x00, 0x2B, 0x00, 0x01, 'c',  0x00, 0x14, 0x00, 0x01, 'c'}},
      {33, "aa",
       {0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x01, 'p',
        0x06, 0x06, 0x00, 0x02, 'a', 'a',  0x09, 0x0B, 0x00, 0x02, 'g', '1',
        0x06, 0x06, 0x00, 0x05, 'a', 'l', 'p', 'h', 'a',  0x06, 0x06, 0x00, 0x04, 'b', 'e', 't', 'a',
        0x0B, 0x20, 0x00, 0x01, 'x',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x2D, 0x00, 0x01, 'w',
        0x00, 0x28, 0x00, 0x01, 'c',  0x00, 0x11, 0x00, 0x01, 'c',  0x00, 0x20, 0x00, 0x01, 'c'}},
  };
  for (const auto& c : cases) {
    LoadBuffer(kSiblings);
    kyp::RenameDirRecord(kyptest::Db(), c.offset, c.name);
    EXPECT_EQ(BufferBytes(), c.expected) << c.name;
    // Offset 6 is p, the parent of the renamed directory, and not the old or new place of the
    // record itself.
    EXPECT_EQ(kyptest::Db().LastTouched, 6) << c.name;
  }
}

// The name grows by 4 bytes and pushes the history records back, but work still begins at 35
// (0x23), so their targets must stay as they were.
TEST_F(EditTest, RenamingTheLastDirectoryKeepsTheHistoryOnIt) {
  LoadBuffer(kSmallDatabase);
  kyp::RenameDirRecord(kyptest::Db(), 35, "workshop");
  const Bytes expected = {
      0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',
      0x08, 0x06, 0x00, 0x04, 't', 'e', 'm', 'p',  0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',
      0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x1D, 0x00, 0x08, 'w', 'o', 'r', 'k', 's', 'h', 'o', 'p',
      0x00, 0x23, 0x00, 0x01, 'd',  0x00, 0x0D, 0x00, 0x01, 'c'};
  EXPECT_EQ(BufferBytes(), expected);
  // The parent again: d: is at 29.
  EXPECT_EQ(kyptest::Db().LastTouched, 29);
}

// The blocks are 20 to 32 and 33 to 47, the last argument being the end of the second. Gamma moves
// down by 13 to 20 and beta up by 15 to 35, so the parent of g1 becomes 0x14 and that of x becomes
// 0x23. The parent of beta and gamma themselves lies outside the blocks and keeps its offset 6.
TEST_F(EditTest, SwapAdjacentBlocksCorrectsParentsInsideTheBlocks) {
  LoadBuffer(kSiblings);
  kyp::SwapAdjacentBlocks(kyptest::Db(), 20, 33, 48);  // beta with x <-> gamma with g1
  const Bytes expected = {
      0x01, 0xFF, 0xFF, 0x02, 'c', ':',  0x04, 0x00, 0x00, 0x01, 'p',
      0x06, 0x06, 0x00, 0x05, 'a', 'l', 'p', 'h', 'a',  0x06, 0x06, 0x00, 0x05, 'g', 'a', 'm', 'm', 'a',
      0x0C, 0x14, 0x00, 0x02, 'g', '1',  0x06, 0x06, 0x00, 0x04, 'b', 'e', 't', 'a',
      0x0B, 0x23, 0x00, 0x01, 'x',  0x01, 0xFF, 0xFF, 0x02, 'd', ':',  0x04, 0x30, 0x00, 0x01, 'w',
      // history Targets are the caller's business
      0x00, 0x1C, 0x00, 0x01, 'c',  0x00, 0x2A, 0x00, 0x01, 'c',  0x00, 0x14, 0x00, 0x01, 'c'};
  EXPECT_EQ(BufferBytes(), expected);
}

TEST_F(EditTest, AFullBufferRefusesGrowingEdits) {
  LoadBuffer(kSmallDatabase);
  // Leaves 3 spare bytes behind the used ones.
  kyptest::Db().RecordBuffer.resize(kSmallDatabase.size() + 3);
  // The record for bin needs 4 header bytes and 3 for the name, 7 in all.
  kyp::AddDirRecord(kyptest::Db(), 0, "bin", false);
  EXPECT_EQ(BufferBytes(), kSmallDatabase);
  // Four more letters than dos, one byte too many.
  kyp::RenameDirRecord(kyptest::Db(), 6, "dosdoss");
  EXPECT_EQ(BufferBytes(), kSmallDatabase);
  kyp::RenameDirRecord(kyptest::Db(), 6, "dosdos");  // exactly the room left
  EXPECT_EQ(kyptest::Db().NameAt(6), "dosdos");
  EXPECT_EQ(kyptest::Db().UsedSize, kyptest::Db().RecordBuffer.size());
}

// A path's length is the name position plus the name length less one: 251 + 5 - 1 = 255 for ccccc.
// The position 240 does not follow from the parent a; it is set by hand so that a short buffer can
// hold a path at the limit.
TEST_F(EditTest, EditsRefusePathsLongerThan255) {
  // c:\a (NamePos 4), then b with its name at 240: c:\a\...\bbbbbbbbbb is
  // 249 characters long, its child ccccc reaches 255.
  const Bytes deep = {0x01, 0xFF, 0xFF, 0x02, 'c', ':',
                      4,    0x00, 0x00, 1,    'a',                                         // 6
                      240,  0x06, 0x00, 10,   'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b',  // 11
                      251,  0x0B, 0x00, 5,    'c', 'c', 'c', 'c', 'c'};                    // 25
  struct Case {
    const char* what;
    // A plain function, so that the edit runs only after the loop has loaded the buffer.
    bool (*edit)();
    bool changed;
  };
  const Case cases[] = {
      {"a child of b at 255", [] { return kyp::AddDirRecord(kyptest::Db(), 11, "abcde", false); }, true},
      {"a child of b at 256", [] { return kyp::AddDirRecord(kyptest::Db(), 11, "abcdef", false); }, false},
      {"a child of ccccc", [] { return kyp::AddDirRecord(kyptest::Db(), 25, "d", false); }, false},
      {"ccccc shorter", [] { return kyp::RenameDirRecord(kyptest::Db(), 25, "cccc"); }, true},
      {"ccccc longer", [] { return kyp::RenameDirRecord(kyptest::Db(), 25, "cccccc"); }, false},
      {"b shorter", [] { return kyp::RenameDirRecord(kyptest::Db(), 11, "bbbbbbbbb"); }, true},
      {"b longer, pushing ccccc to 256", [] { return kyp::RenameDirRecord(kyptest::Db(), 11, "bbbbbbbbbbb"); }, false},
      {"a longer, pushing ccccc to 256", [] { return kyp::RenameDirRecord(kyptest::Db(), 6, "aa"); }, false},
  };
  for (const Case& c : cases) {
    LoadBuffer(deep);
    EXPECT_EQ(c.edit(), c.changed) << c.what;
    // A refused edit must leave every byte alone, and an accepted one must really change
    // something.
    EXPECT_EQ(BufferBytes() != deep, c.changed) << c.what;
  }
}

// The message shows the name as typed in CommandTail, Bin, while the record gets the lower-case
// bin. The last argument of AddDirRecord asks for the message, so bio is added silently.
TEST_F(EditTest, AnnouncementsInLocalMode) {
  kyp::run.CommandTail = "md Bin";
  kyp::run.settings.LocalMode = 1;
  LoadBuffer(kSmallDatabase);
  kyp::AddDirRecord(kyptest::Db(), 0, "bin", true);
  kyp::AddDirRecord(kyptest::Db(), 0, "bio", false);
  EXPECT_EQ(out_, "Locally added: Bin\n");
}

}  // namespace
