/*
 * Runs the load, scan load and save functions against a real database file and compares the record
 * buffer, the file's bytes, the exit code and the captured output with what is expected. A typical
 * test puts bytes in the file, loads them, changes the buffer or UsedSize by hand in place of an
 * edit, and saves from an offset. Some save tests also change the file after the load, because a
 * save has to tell this run's own earlier writes from those of another run.
 */
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "platform/dos.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::BufferBytes;
using kyptest::ExitCodeOf;
using kyptest::kSmallDatabase;
using LoadTest = kyptest::DatabaseFileTest;

const std::string kCorrupted = "KYP: c:\\kyp.idx is corrupted; to correct call kyp /scan or kyp /qscan.\n";

// A database of exactly n bytes: root c: and then records named a, b, ...
// of up to 12 characters, all children of the root.
std::vector<uint8_t> DatabaseOfSize(size_t n) {
  // n has to be 6, the root alone, or at least 11, since the smallest record after the root takes
  // 5 bytes. Below 6 the unsigned difference would wrap.
  kyptest::RecordBytes records;
  const uint16_t root = records.Root('c');
  auto add = [&](size_t recordSize) { records.Dir(root, std::string(recordSize - 4, 'a')); };
  while (n - records.size() > 20) add(16);
  // With 17 to 20 bytes left, a single record would need a name of 13 to 16 characters, so 8 bytes
  // go first. For n = 47000 the loop stops with 18 left, which become records of 8 and 10 bytes.
  if (n - records.size() > 16) add(8);
  if (n > records.size()) add(n - records.size());
  return records.bytes();
}

TEST_F(LoadTest, LoadsTheSmallDatabaseFromTheFile) {
  PutFile(kSmallDatabase);
  kyp::LoadDatabase(kyptest::Db());
  EXPECT_EQ(BufferBytes(), kSmallDatabase);
  EXPECT_EQ(kyptest::Db().UsedSize, 53);
  EXPECT_EQ(kyp::FindHistoryStart(kyptest::Db()), 43);
  // Offset 48 is the second 5-byte history entry, so the path expected is that of the directory it
  // targets.
  EXPECT_EQ(kyp::RecordPath(kyptest::Db(), 48), "c:\\dos\\temp");
  EXPECT_EQ(kyptest::Db().LoadedVersion, kyptest::Db().DatabaseFile.Version());
}

TEST_F(LoadTest, OneRootAloneLoads) {
  PutFile({0x01, 0xFF, 0xFF, 0x02, 'c', ':'});
  kyp::LoadDatabase(kyptest::Db());
  EXPECT_EQ(kyptest::Db().UsedSize, 6);
  // Without a history record the history start equals UsedSize.
  EXPECT_EQ(kyp::FindHistoryStart(kyptest::Db()), 6);
  EXPECT_EQ(kyp::RecordPath(kyptest::Db(), 0), "c:\\");
}

TEST_F(LoadTest, CapacityFollowsTheFreeMemory) {
  const auto bytes = DatabaseOfSize(47000);
  ASSERT_EQ(bytes.size(), 47000u);
  // Below the full size the capacity is the free memory less 17408: 70000 gives 52592. The file
  // must leave 1040 bytes of that unused, so 47000 bytes load with 65448 free (capacity 48040) and
  // fail with one byte less. At 81920 the full 65505 is expected, although the subtraction would
  // give only 64512.
  const struct {
    size_t free;
    int exitCode;  // -1: loads
    size_t capacity;
  } cases[] = {
      {81920, -1, 65505}, {600000, -1, 65505}, {70000, -1, 52592},
      {47000 + 18448, -1, 47000 + 18448 - 17408}, {47000 + 18447, 16, 0}, {60000, 16, 0},
  };
  PutFile(bytes);
  for (const auto& c : cases) {
    dos::SetLargestFreeBlock(c.free);
    // Emptied so that a buffer left by the previous case cannot satisfy the checks.
    kyptest::Db().RecordBuffer.clear();
    out_.clear();
    EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabase(kyptest::Db()); }), c.exitCode) << c.free;
    if (c.exitCode == -1) {
      EXPECT_EQ(kyptest::Db().RecordBuffer.size(), c.capacity) << c.free;
      EXPECT_EQ(BufferBytes(), bytes) << c.free;
    } else {
      EXPECT_EQ(out_, "KYP: not enough memory\n") << c.free;
    }
  }
}

TEST_F(LoadTest, DamagedFilesEndWithTheCorruptionMessage) {
  const std::vector<uint8_t> root = {0x01, 0xFF, 0xFF, 0x02, 'c', ':'};
  auto with = [&root](std::vector<uint8_t> tail) {
    std::vector<uint8_t> b = root;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // Each case breaks one rule while the rest stays plausible. The records with name length 13 and
  // 0 end exactly at the end of the file, so only the length can give them away. The overrunning
  // record starts at 6 and claims to end at 6 + 4 + 5 = 15 in a file of 12 bytes. The last case is
  // well formed and fails by its size alone.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"root with a three-character name", {0x01, 0xFF, 0xFF, 0x03, 'c', ':', 'x'}},
      {"no root first", {0x04, 0x00, 0x00, 0x03, 'd', 'o', 's'}},
      {"name length 13", with({0x04, 0x00, 0x00, 13, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',
                               'j', 'k', 'l', 'm'})},
      {"record running past the end", with({0x04, 0x00, 0x00, 0x05, 'a', 'b'})},
      {"name length 0", with({0x04, 0x00, 0x00, 0x00})},
      {"longer than any buffer", DatabaseOfSize(65506)},
  };
  for (const auto& c : cases) {
    kyptest::Db().DatabaseFile.Close();
    PutFile(c.bytes);
    out_.clear();
    EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabase(kyptest::Db()); }), kyp::ExitCode::kCorrupted) << c.what;
    EXPECT_EQ(out_, kCorrupted) << c.what;
  }
}

TEST_F(LoadTest, AFileThatCannotBeReadEndsWithTheDosErrorAndThePath) {
  // A file that was never opened yields the error code to expect, so the test does not fix its
  // number. The run's own file is not open here either.
  dos::File unopened;
  uint32_t size = 0;
  const uint16_t error = unopened.Size(size);
  ASSERT_NE(error, dos::kOk);
  EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabase(kyptest::Db()); }), error);
  EXPECT_EQ(out_, "KYP: error " + std::to_string(error) + " reading c:\\kyp.idx\n");
}

TEST_F(LoadTest, ScanLoadReadsAtMostOneByteLessThanTheBuffer) {
  const auto big = DatabaseOfSize(65520);
  PutFile(big);
  // The cut at 65504 falls ten bytes into a 16-byte record, so a scan load accepts a torn last
  // record where LoadDatabase would end the run.
  kyp::LoadDatabaseForScan(kyptest::Db(), true);
  EXPECT_EQ(kyptest::Db().RecordBuffer.size(), 65505u);
  EXPECT_EQ(kyptest::Db().UsedSize, 65504);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + 65504, kyptest::Db().RecordBuffer.begin()));

  // With false the buffer gets its full capacity but none of the file's content counts as used.
  kyp::LoadDatabaseForScan(kyptest::Db(), false);
  EXPECT_EQ(kyptest::Db().RecordBuffer.size(), 65505u);
  EXPECT_EQ(kyptest::Db().UsedSize, 0);
}

TEST_F(LoadTest, ScanLoadOfAFileThatCannotBeReadEndsWith10) {
  kyptest::Db().DatabaseFile.Close();
  EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabaseForScan(kyptest::Db(), true); }), kyp::ExitCode::kCannotRead);
  EXPECT_EQ(out_, "KYP: error reading KYP database\n");
}

using SaveTest = kyptest::DatabaseFileTest;

TEST_F(SaveTest, SavingFromHistoryStartLeavesTheFileExactlyTheBuffer) {
  PutFile(kSmallDatabase);
  kyp::LoadDatabase(kyptest::Db());
  kyptest::Db().UsedSize = 48;  // the history shrank to one entry
  kyp::SaveDatabaseFrom(kyptest::Db(), 43);
  EXPECT_EQ(FileBytes(), std::vector<uint8_t>(kSmallDatabase.begin(), kSmallDatabase.begin() + 48));
  // A later save of the same run is not taken for another run's.
  kyptest::Db().RecordBuffer[47] = 'e';
  kyp::SaveDatabaseFrom(kyptest::Db(), 43);
  EXPECT_EQ(FileBytes(), BufferBytes());
  EXPECT_FALSE(kyptest::Db().DatabaseReadOnly);
}

TEST_F(SaveTest, ReadOnlyNeverWrites) {
  PutFile(kSmallDatabase);
  kyp::LoadDatabase(kyptest::Db());
  kyptest::Db().DatabaseReadOnly = true;
  kyptest::Db().RecordBuffer[4] = 'e';
  kyptest::Db().UsedSize = 43;
  // 43 equals UsedSize, so that save has no bytes to write and could only shorten the file.
  for (uint16_t from : {uint16_t{0}, uint16_t{4}, uint16_t{43}}) kyp::SaveDatabaseFrom(kyptest::Db(), from);
  kyp::SaveDatabaseFrom(kyptest::Db(), 0);
  EXPECT_EQ(FileBytes(), kSmallDatabase);
}

TEST_F(SaveTest, ASaveAfterAnotherRunSavedWritesNothingAndTurnsReadOnly) {
  PutFile(kSmallDatabase);
  kyp::LoadDatabase(kyptest::Db());
  // A second run loads the same file and saves first.
  const std::vector<uint8_t> theirs(kSmallDatabase.begin(), kSmallDatabase.begin() + 48);
  {
    // A separate handle changes the content without touching the LoadedVersion of the database
    // under test.
    dos::File other;
    ASSERT_EQ(other.Open(kyptest::Db().DatabasePath, dos::Access::kReadWrite), dos::kOk);
    other.Lock(true);
    ASSERT_EQ(other.ReplaceContent(theirs.data(), theirs.size()), dos::kOk);
    other.Unlock();
  }
  kyptest::Db().UsedSize = 43;
  kyp::SaveDatabaseFrom(kyptest::Db(), 43);
  EXPECT_TRUE(kyptest::Db().DatabaseReadOnly);
  EXPECT_EQ(FileBytes(), theirs);
}

TEST_F(SaveTest, ANewDatabaseIsWrittenWhateverTheFileHeld) {
  PutFile(kSmallDatabase);
  kyp::LoadDatabaseForScan(kyptest::Db(), false);
  const std::vector<uint8_t> fresh = {0x01, 0xFF, 0xFF, 0x02, 'd', ':'};
  // The copy relies on the scan load having sized the buffer already; only UsedSize tells the save
  // how much of it counts.
  std::copy(fresh.begin(), fresh.end(), kyptest::Db().RecordBuffer.begin());
  kyptest::Db().UsedSize = 6;
  kyp::SaveDatabaseFrom(kyptest::Db(), 0);
  EXPECT_EQ(FileBytes(), fresh);
  // An empty database may be saved as an empty file, though LoadDatabase reports such a file as
  // corrupted.
  kyptest::Db().UsedSize = 0;
  kyp::SaveDatabaseFrom(kyptest::Db(), 0);
  EXPECT_TRUE(FileBytes().empty());
  EXPECT_FALSE(kyptest::Db().DatabaseReadOnly);
}

TEST_F(SaveTest, AFailedWriteEndsWith11AndKeepsTheOldFile) {
  PutFile(kSmallDatabase);
  kyp::LoadDatabase(kyptest::Db());
  kyptest::Db().RecordBuffer[4] = 'e';
  // The platform ignores SIGXFSZ, so the limit makes the write fail.
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // 16 bytes is less than the 53 to be written. Only the soft limit is lowered, so it can be
  // raised again.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The code is kept and checked later, because the limit holds for the whole process and has to
  // be lifted first.
  const int code = ExitCodeOf([] { kyp::SaveDatabaseFrom(kyptest::Db(), 0); });
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(code, kyp::ExitCode::kCannotWrite);
  EXPECT_EQ(out_, "KYP: error writing KYP database\n");
  EXPECT_EQ(FileBytes(), kSmallDatabase);
}

TEST_F(SaveTest, AScanWithoutAFileCreatesItWhole) {
  kyp::LoadDatabaseForScan(kyptest::Db(), false);  // no file yet
  const std::vector<uint8_t> fresh = {0x01, 0xFF, 0xFF, 0x02, 'c', ':'};
  std::copy(fresh.begin(), fresh.end(), kyptest::Db().RecordBuffer.begin());
  kyptest::Db().UsedSize = 6;
  kyp::SaveDatabaseFrom(kyptest::Db(), 0);
  EXPECT_EQ(FileBytes(), fresh);
  EXPECT_TRUE(kyptest::Db().DatabaseFile.IsOpen());
  EXPECT_FALSE(kyptest::Db().DatabaseReadOnly);
}

TEST_F(SaveTest, AFileThatAnotherRunCreatedMeanwhileWins) {
  kyp::LoadDatabaseForScan(kyptest::Db(), false);  // no file when the scan began
  kyptest::WriteBytes(DatabaseHostPath(), kSmallDatabase);
  // The file was absent at the load, so its mere presence now must stop the save.
  kyptest::Db().UsedSize = 6;
  kyp::SaveDatabaseFrom(kyptest::Db(), 0);
  EXPECT_TRUE(kyptest::Db().DatabaseReadOnly);
  EXPECT_EQ(FileBytes(), kSmallDatabase);
}

}  // namespace
