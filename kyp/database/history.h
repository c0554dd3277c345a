// The history of last-used directories, behind the directory records.
#pragma once

#include <cstdint>

#include "kyp/database/dir_database.h"
#include "kyp/database/edits.h"

namespace kyp {

// entry: a DirRecord offset, or in HistoryMode the chosen HistoryRecord.
// historyStart: HistoryStart when the caller knows it, else kNotWalked.
void UpdateHistory(DirDatabase& db, uint16_t entry, uint32_t historyStart = kNotWalked);

}  // namespace kyp
