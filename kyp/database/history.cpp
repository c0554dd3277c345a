// The last-used directories, most recent first, behind the directory records.
#include "kyp/database/history.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/buffer_bytes.h"
#include "kyp/database/path_utils.h"

namespace kyp {

namespace {

constexpr uint32_t kEntrySize = kHistoryRecordSize;
using Entry = std::array<uint8_t, kEntrySize>;

char DriveTag() {
  return LowerLetter(run.LastPath.empty() ? (run.StartDir.empty() ? 'c' : run.StartDir[0])
                                          : run.LastPath[0]);
}

}  // namespace

void UpdateHistory(uint16_t entry) {
  if (run.DatabaseReadOnly || run.settings.HistorySize == 0) return;
  const uint32_t start = FindHistoryStart();
  const uint32_t count = (UsedBytes() - start) / kEntrySize;
  const uint32_t limit = std::min<uint32_t>(run.settings.HistorySize, count + 1);

  std::vector<Entry> entries(count);
  for (uint32_t k = 0; k < count; ++k)
    for (uint32_t b = 0; b < kEntrySize; ++b) entries[k][b] = ByteAt(start + kEntrySize * k + b);

  // A chosen history record stands for its Target and is promoted itself.
  const bool chosenEntry = entry >= start && IsHistoryRecord(entry) &&
                           (entry - start) % kEntrySize == 0;
  const uint16_t directory = chosenEntry ? ParentAt(entry) : entry;
  const auto targetOf = [](const Entry& e) { return static_cast<uint16_t>(e[1] | (e[2] << 8)); };

  uint32_t found = limit;  // index among the first limit - 1 entries
  for (uint32_t k = 0; k + 1 < limit; ++k) {
    const bool match = chosenEntry ? start + kEntrySize * k == entry : targetOf(entries[k]) == directory;
    if (match) {
      found = k;
      break;
    }
  }

  std::vector<Entry> updated;
  if (found < limit) {
    updated.push_back(entries[found]);
    for (uint32_t k = 0; k < count; ++k)
      if (k != found) updated.push_back(entries[k]);
    updated.resize(std::min<uint32_t>(count, run.settings.HistorySize));
  } else {
    updated.push_back({0, static_cast<uint8_t>(directory & 0xFF),
                       static_cast<uint8_t>(directory >> 8), 1, static_cast<uint8_t>(DriveTag())});
    updated.insert(updated.end(), entries.begin(), entries.end());
    updated.resize(limit);
  }

  const uint32_t newUsed = start + kEntrySize * static_cast<uint32_t>(updated.size());
  if (newUsed > run.RecordBuffer.size()) return;  // a full buffer keeps its history
  for (uint32_t k = 0; k < updated.size(); ++k)
    for (uint32_t b = 0; b < kEntrySize; ++b) SetByteAt(start + kEntrySize * k + b, updated[k][b]);
  run.UsedSize = static_cast<uint16_t>(newUsed);
  if (found == 0) return;
  if (run.HoldHistorySave) {
    run.SaveHeld = true;
    run.ExitHook = SaveHeldChangesAtEnd;
  } else {
    SaveDatabaseFrom(static_cast<uint16_t>(start));
  }
}

}  // namespace kyp
