// The history of last-used directories, behind the directory records.
#pragma once

#include <cstdint>
#include <string_view>

#include "kyp/database/dir_database.h"
#include "kyp/database/edits.h"

namespace kyp {

// When a history change reaches the file: at once, or with the next save
// (at the latest when the run ends).
enum class HistorySave { kNow, kHeld };

// entry: a DirRecord offset, or in HistoryMode the chosen HistoryRecord.
// reachedAs: the path under which the directory was reached; its drive
// letter becomes the DriveTag (none: the start drive's).  historyStart:
// HistoryStart when the caller knows it, else kNotWalked.
void UpdateHistory(DirDatabase& db, uint16_t entry, std::string_view reachedAs, HistorySave save,
                   uint32_t historyStart = kNotWalked);

}  // namespace kyp
