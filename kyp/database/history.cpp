// The last-used directories, most recent first, behind the directory records.
#include "kyp/database/history.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "kyp/database/path_utils.h"

namespace kyp {

namespace {

constexpr uint32_t kEntrySize = kHistoryRecordSize;
using Entry = std::array<uint8_t, kEntrySize>;

// The first letter of the path, in lower case: "F:\WORK" gives f. Without a path the start drive
// counts, and without that c.
char DriveTag(std::string_view reachedAs) {
  return LowerLetter(reachedAs.empty() ? (run.StartDir.empty() ? 'c' : run.StartDir[0]) : reachedAs[0]);
}

}  // namespace

void UpdateHistory(DirDatabase& db, uint16_t entry, std::string_view reachedAs, HistorySave save,
                   uint32_t historyStart) {
  if (db.DatabaseReadOnly || run.settings.HistorySize == 0) return;
  const uint32_t start = historyStart != kNotWalked ? historyStart : FindHistoryStart(db);
  const uint32_t count = (db.UsedBytes() - start) / kEntrySize;
  // Length of the list after a push: 2 entries give 3 under a HistorySize of 20, but 2 under a
  // HistorySize of 2.
  const uint32_t limit = std::min<uint32_t>(run.settings.HistorySize, count + 1);

  std::vector<Entry> entries(count);
  for (uint32_t k = 0; k < count; ++k)
    for (uint32_t b = 0; b < kEntrySize; ++b) entries[k][b] = db.ByteAt(start + kEntrySize * k + b);

  // A chosen history record stands for its Target and is promoted itself.
  const bool chosenEntry = entry >= start && db.IsHistoryRecord(entry) &&
                           (entry - start) % kEntrySize == 0;
  const uint16_t directory = chosenEntry ? db.ParentAt(entry) : entry;
  const auto targetOf = [](const Entry& e) {
    return static_cast<uint16_t>(e[kParentField] | (e[kParentField + 1] << 8));
  };

  // The value limit means not found. The entry at limit - 1 is not searched: a push cuts it off
  // anyway, so choosing it gives the same order with a newly made record.
  uint32_t found = limit;  // index among the first limit - 1 entries
  for (uint32_t k = 0; k + 1 < limit; ++k) {
    // A chosen history record is matched by its place, so that of two entries for one directory
    // the chosen one moves.
    const bool match = chosenEntry ? start + kEntrySize * k == entry : targetOf(entries[k]) == directory;
    if (match) {
      found = k;
      break;
    }
  }

  std::vector<Entry> updated;
  if (found < limit) {
    // The promoted entry keeps its old drive tag; reachedAs counts only for a new one.
    updated.push_back(entries[found]);
    for (uint32_t k = 0; k < count; ++k)
      if (k != found) updated.push_back(entries[k]);
    // A promotion adds nothing, but the list may be longer than a HistorySize lowered since.
    updated.resize(std::min<uint32_t>(count, run.settings.HistorySize));
  } else {
    Entry made{};  // NamePos 0 marks a history record
    made[kParentField] = static_cast<uint8_t>(directory & 0xFF);
    made[kParentField + 1] = static_cast<uint8_t>(directory >> 8);
    made[kNameLengthField] = 1;
    made[kNameField] = static_cast<uint8_t>(DriveTag(reachedAs));
    updated.push_back(made);
    updated.insert(updated.end(), entries.begin(), entries.end());
    updated.resize(limit);
  }

  const uint32_t newUsed = start + kEntrySize * static_cast<uint32_t>(updated.size());
  // Must come before the first byte is written, or the list would be left half changed.
  if (newUsed > db.RecordBuffer.size()) return;  // a full buffer keeps its history
  for (uint32_t k = 0; k < updated.size(); ++k)
    for (uint32_t b = 0; b < kEntrySize; ++b) db.SetByteAt(start + kEntrySize * k + b, updated[k][b]);
  db.UsedSize = static_cast<uint16_t>(newUsed);
  // Already in front: the order is the same, so no save is made or held.
  if (found == 0) return;
  if (save == HistorySave::kHeld) {
    db.SaveHeld = true;  // the end of the run saves it at the latest
  } else {
    // The directory records before start are unchanged and need no writing.
    SaveDatabaseFrom(db, static_cast<uint16_t>(start));
  }
}

}  // namespace kyp
