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
using kyptest::kWorkedExample;
using LoadTest = kyptest::DatabaseFileTest;

const std::string kCorrupted = "KYP: c:\\kyp.idx is corrupted; to correct call KYP /[q]scan.\n";

// A database of exactly n bytes: root c: and then records named a, b, ...
// of up to 12 characters, all children of the root.
std::vector<uint8_t> DatabaseOfSize(size_t n) {
  kyptest::RecordBytes records;
  const uint16_t root = records.Root('c');
  auto add = [&](size_t recordSize) { records.Dir(root, std::string(recordSize - 4, 'a')); };
  while (n - records.size() > 20) add(16);
  if (n - records.size() > 16) add(8);
  if (n > records.size()) add(n - records.size());
  return records.bytes();
}

TEST_F(LoadTest, LoadsTheWorkedExampleFromTheFile) {
  PutFile(kWorkedExample);
  kyp::LoadDatabase();
  EXPECT_EQ(BufferBytes(), kWorkedExample);
  EXPECT_EQ(kyp::run.UsedSize, 53);
  EXPECT_EQ(kyp::FindHistoryStart(), 43);
  EXPECT_EQ(kyp::RecordPath(48), "c:\\dos\\temp");
  EXPECT_EQ(kyp::run.LoadedVersion, kyp::run.DatabaseFile.Version());
}

TEST_F(LoadTest, OneRootAloneLoads) {
  PutFile({0x01, 0xFF, 0xFF, 0x02, 'c', ':'});
  kyp::LoadDatabase();
  EXPECT_EQ(kyp::run.UsedSize, 6);
  EXPECT_EQ(kyp::FindHistoryStart(), 6);
  EXPECT_EQ(kyp::RecordPath(0), "c:\\");
}

TEST_F(LoadTest, CapacityFollowsTheFreeMemory) {
  const auto bytes = DatabaseOfSize(47000);
  ASSERT_EQ(bytes.size(), 47000u);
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
    kyp::run.RecordBuffer.clear();
    out_.clear();
    EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabase(); }), c.exitCode) << c.free;
    if (c.exitCode == -1) {
      EXPECT_EQ(kyp::run.RecordBuffer.size(), c.capacity) << c.free;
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
    kyp::run.DatabaseFile.Close();
    PutFile(c.bytes);
    out_.clear();
    EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabase(); }), kyp::ExitCode::kCorrupted) << c.what;
    EXPECT_EQ(out_, kCorrupted) << c.what;
  }
}

TEST_F(LoadTest, AFileThatCannotBeReadEndsWithTheDosErrorAndThePath) {
  dos::File unopened;
  uint32_t size = 0;
  const uint16_t error = unopened.Size(size);
  ASSERT_NE(error, dos::kOk);
  EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabase(); }), error);
  EXPECT_EQ(out_, "KYP: error " + std::to_string(error) + " reading c:\\kyp.idx\n");
}

TEST_F(LoadTest, ScanLoadReadsAtMostOneByteLessThanTheBuffer) {
  const auto big = DatabaseOfSize(65520);
  PutFile(big);
  kyp::LoadDatabaseForScan(true);
  EXPECT_EQ(kyp::run.RecordBuffer.size(), 65505u);
  EXPECT_EQ(kyp::run.UsedSize, 65504);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + 65504, kyp::run.RecordBuffer.begin()));

  kyp::LoadDatabaseForScan(false);
  EXPECT_EQ(kyp::run.RecordBuffer.size(), 65505u);
  EXPECT_EQ(kyp::run.UsedSize, 0);
}

TEST_F(LoadTest, ScanLoadOfAFileThatCannotBeReadEndsWith10) {
  kyp::run.DatabaseFile.Close();
  EXPECT_EQ(ExitCodeOf([] { kyp::LoadDatabaseForScan(true); }), kyp::ExitCode::kCannotRead);
  EXPECT_EQ(out_, "KYP: error reading KYP database\n");
}

using SaveTest = kyptest::DatabaseFileTest;

TEST_F(SaveTest, SavingFromHistoryStartLeavesTheFileExactlyTheBuffer) {
  PutFile(kWorkedExample);
  kyp::LoadDatabase();
  kyp::run.UsedSize = 48;  // the history shrank to one entry
  kyp::SaveDatabaseFrom(43);
  EXPECT_EQ(FileBytes(), std::vector<uint8_t>(kWorkedExample.begin(), kWorkedExample.begin() + 48));
  // A later save of the same run is not taken for another run's.
  kyp::run.RecordBuffer[47] = 'e';
  kyp::SaveDatabaseFrom(43);
  EXPECT_EQ(FileBytes(), BufferBytes());
  EXPECT_FALSE(kyp::run.DatabaseReadOnly);
}

TEST_F(SaveTest, ReadOnlyNeverWrites) {
  PutFile(kWorkedExample);
  kyp::LoadDatabase();
  kyp::run.DatabaseReadOnly = true;
  kyp::run.RecordBuffer[4] = 'e';
  kyp::run.UsedSize = 43;
  for (uint16_t from : {uint16_t{0}, uint16_t{4}, uint16_t{43}}) kyp::SaveDatabaseFrom(from);
  kyp::SaveDatabaseFrom(0);
  EXPECT_EQ(FileBytes(), kWorkedExample);
}

TEST_F(SaveTest, ASaveAfterAnotherRunSavedWritesNothingAndTurnsReadOnly) {
  PutFile(kWorkedExample);
  kyp::LoadDatabase();
  // A second run loads the same file and saves first.
  const std::vector<uint8_t> theirs(kWorkedExample.begin(), kWorkedExample.begin() + 48);
  {
    dos::File other;
    ASSERT_EQ(other.Open(kyp::run.DatabasePath, dos::Access::kReadWrite), dos::kOk);
    other.Lock(true);
    ASSERT_EQ(other.ReplaceContent(theirs.data(), theirs.size()), dos::kOk);
    other.Unlock();
  }
  kyp::run.UsedSize = 43;
  kyp::SaveDatabaseFrom(43);
  EXPECT_TRUE(kyp::run.DatabaseReadOnly);
  EXPECT_EQ(FileBytes(), theirs);
}

TEST_F(SaveTest, ANewDatabaseIsWrittenWhateverTheFileHeld) {
  PutFile(kWorkedExample);
  kyp::LoadDatabaseForScan(false);
  const std::vector<uint8_t> fresh = {0x01, 0xFF, 0xFF, 0x02, 'd', ':'};
  std::copy(fresh.begin(), fresh.end(), kyp::run.RecordBuffer.begin());
  kyp::run.UsedSize = 6;
  kyp::SaveDatabaseFrom(0);
  EXPECT_EQ(FileBytes(), fresh);
  kyp::run.UsedSize = 0;
  kyp::SaveDatabaseFrom(0);
  EXPECT_TRUE(FileBytes().empty());
  EXPECT_FALSE(kyp::run.DatabaseReadOnly);
}

TEST_F(SaveTest, AFailedWriteEndsWith11AndKeepsTheOldFile) {
  PutFile(kWorkedExample);
  kyp::LoadDatabase();
  kyp::run.RecordBuffer[4] = 'e';
  // The platform ignores SIGXFSZ, so the limit makes the write fail.
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = ExitCodeOf([] { kyp::SaveDatabaseFrom(0); });
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(code, kyp::ExitCode::kCannotWrite);
  EXPECT_EQ(out_, "KYP: error writing KYP database\n");
  EXPECT_EQ(FileBytes(), kWorkedExample);
}

TEST_F(SaveTest, AScanWithoutAFileCreatesItWhole) {
  kyp::LoadDatabaseForScan(false);  // no file yet
  const std::vector<uint8_t> fresh = {0x01, 0xFF, 0xFF, 0x02, 'c', ':'};
  std::copy(fresh.begin(), fresh.end(), kyp::run.RecordBuffer.begin());
  kyp::run.UsedSize = 6;
  kyp::SaveDatabaseFrom(0);
  EXPECT_EQ(FileBytes(), fresh);
  EXPECT_TRUE(kyp::run.DatabaseFile.IsOpen());
  EXPECT_FALSE(kyp::run.DatabaseReadOnly);
}

TEST_F(SaveTest, AFileThatAnotherRunCreatedMeanwhileWins) {
  kyp::LoadDatabaseForScan(false);  // no file when the scan began
  kyptest::WriteBytes(DatabaseHostPath(), kWorkedExample);
  kyp::run.UsedSize = 6;
  kyp::SaveDatabaseFrom(0);
  EXPECT_TRUE(kyp::run.DatabaseReadOnly);
  EXPECT_EQ(FileBytes(), kWorkedExample);
}

}  // namespace
