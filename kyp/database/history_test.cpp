/*
 * Checks how a chosen directory or history record moves to the front of the history, and when that
 * reaches the file. LoadWith writes the directories of the small database and a given history to a
 * file and loads it, UpdateHistory changes the buffer, and Entries reads the list back as pairs of
 * target and drive tag. Comparing the file with the buffer then shows whether the change was
 * saved.
 */
#include "kyp/database/history.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"

namespace {

using kyptest::BufferBytes;
using kyptest::kSmallDatabase;

// Directories of the small database by offset.
constexpr uint16_t kRootC = 0, kDos = 6, kTemp = 13, kUtil = 21, kWork = 35;
// History records take 5 bytes each, so the entries are at 43, 48, 53 and so on.
constexpr uint16_t kHistoryStart = 43;

class HistoryTest : public kyptest::DatabaseFileTest {
 protected:
  // The small database's directories with the given history, loaded from the file.
  void LoadWith(const std::vector<std::pair<uint16_t, char>>& entries, uint8_t historySize) {
    // Only the directory records are copied; the small database's own history is left out.
    kyptest::RecordBytes records({kSmallDatabase.begin(), kSmallDatabase.begin() + kHistoryStart});
    for (auto [target, tag] : entries) records.History(target, tag);
    PutFile(records.bytes());
    kyp::LoadDatabase(kyptest::Db());
    kyp::run.settings.HistorySize = historySize;
    kyp::run.StartDir = "c:\\";
  }
  std::vector<std::pair<uint16_t, char>> Entries() const {
    std::vector<std::pair<uint16_t, char>> entries;
    // The target sits where a directory record has its parent, and the one-letter tag follows the
    // 4 header bytes.
    for (uint32_t p = kyp::FindHistoryStart(kyptest::Db()); p < kyptest::Db().UsedSize; p += 5)
      entries.emplace_back(kyptest::Db().ParentAt(static_cast<uint16_t>(p)),
                           static_cast<char>(kyptest::Db().ByteAt(p + 4)));
    return entries;
  }
};

// A list of 2 under size 2 loses temp when util is pushed. Offsets from 43 on choose a history
// record instead of a directory: 48 is the second entry, temp.
TEST_F(HistoryTest, UpdatesOfTheSmallDatabase) {
  using E = std::vector<std::pair<uint16_t, char>>;
  const E small = {{kWork, 'd'}, {kTemp, 'c'}};
  const struct {
    const char* what;
    E before;
    uint8_t historySize;
    uint16_t chosen;
    E after;
  } cases[] = {
      {"push", small, 20, kUtil, {{kUtil, 'c'}, {kWork, 'd'}, {kTemp, 'c'}}},
      {"promote", small, 20, kTemp, {{kTemp, 'c'}, {kWork, 'd'}}},
      {"full list of 2", small, 2, kUtil, {{kUtil, 'c'}, {kWork, 'd'}}},
      {"size 1", small, 1, kDos, {{kDos, 'c'}}},
      {"empty", {}, 20, kRootC, {{kRootC, 'c'}}},
      {"chosen history entry 2", small, 20, kHistoryStart + 5, {{kTemp, 'c'}, {kWork, 'd'}}},
      {"chosen last entry of a full list", {{kWork, 'd'}, {kTemp, 'c'}, {kUtil, 'c'}}, 3,
       kHistoryStart + 10, {{kUtil, 'c'}, {kWork, 'd'}, {kTemp, 'c'}}},
  };
  for (const auto& c : cases) {
    // The previous case still has the file open, and LoadWith writes it anew.
    kyptest::Db().DatabaseFile.Close();
    LoadWith(c.before, c.historySize);
    const std::string reached = kyp::RecordPath(kyptest::Db(), c.chosen);
    kyp::UpdateHistory(kyptest::Db(), c.chosen, reached, kyp::HistorySave::kNow);
    EXPECT_EQ(Entries(), c.after) << c.what;
    EXPECT_EQ(FileBytes(), BufferBytes()) << c.what;
  }
}

TEST_F(HistoryTest, TheFirstEntryAgainWritesNothing) {
  LoadWith({{kWork, 'd'}, {kTemp, 'c'}}, 20);
  const auto before = FileBytes();
  kyptest::Db().RecordBuffer[4] = 'x';  // would reach the file with any save
  // The same entry chosen in two ways, as the directory and as its history record.
  for (uint16_t chosen : {kWork, kHistoryStart}) {
    kyp::UpdateHistory(kyptest::Db(), chosen, "", kyp::HistorySave::kNow);
    EXPECT_EQ(FileBytes(), before) << chosen;
    EXPECT_EQ(Entries(), (std::vector<std::pair<uint16_t, char>>{{kWork, 'd'}, {kTemp, 'c'}}));
  }
}

TEST_F(HistoryTest, ALoweredHistorySizeCutsTheList) {
  std::vector<std::pair<uint16_t, char>> twenty;
  const uint16_t dirs[] = {kRootC, kDos, kTemp, kUtil, kWork};
  // Each directory comes up four times, so the list also holds duplicates.
  for (int i = 0; i < 20; ++i) twenty.emplace_back(dirs[i % 5], 'c');
  LoadWith(twenty, 5);
  // Offset 29 is the root of d:, which is not in the list, so it is pushed and the 4 newest
  // entries stay behind it.
  kyp::UpdateHistory(kyptest::Db(), 29, "d:\\", kyp::HistorySave::kNow);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0], std::make_pair(uint16_t{29}, 'd'));
  EXPECT_EQ(FileBytes(), BufferBytes());
}

TEST_F(HistoryTest, TheDriveTagComesFromThePathReachedOrTheStartDrive) {
  LoadWith({}, 20);
  kyp::run.StartDir = "e:\\x";
  kyp::UpdateHistory(kyptest::Db(), kDos, "", kyp::HistorySave::kNow);
  // An alias form shown for a substituted drive.
  kyp::UpdateHistory(kyptest::Db(), kWork, "F:\\WORK", kyp::HistorySave::kNow);
  EXPECT_EQ(Entries(), (std::vector<std::pair<uint16_t, char>>{{kWork, 'f'}, {kDos, 'e'}}));
}

// Read-only is lifted again before the second try, so that there the lack of room alone must stop
// the update.
TEST_F(HistoryTest, ReadOnlyAndFullBuffersKeepTheHistory) {
  LoadWith({{kWork, 'd'}}, 20);
  const auto before = BufferBytes();
  kyptest::Db().DatabaseReadOnly = true;
  kyp::UpdateHistory(kyptest::Db(), kUtil, "", kyp::HistorySave::kNow);
  EXPECT_EQ(BufferBytes(), before);
  kyptest::Db().DatabaseReadOnly = false;
  // One byte less than a new entry needs.
  kyptest::Db().RecordBuffer.resize(kyptest::Db().UsedSize + 4);
  kyp::UpdateHistory(kyptest::Db(), kUtil, "", kyp::HistorySave::kNow);
  EXPECT_EQ(BufferBytes(), before);
  EXPECT_EQ(FileBytes(), before);
}

}  // namespace
