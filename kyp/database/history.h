// The history of last-used directories, behind the directory records.
#pragma once

#include <cstdint>

#include "kyp/database/dir_database.h"

namespace kyp {

// entry: a DirRecord offset, or in HistoryMode the chosen HistoryRecord.
void UpdateHistory(DirDatabase& db, uint16_t entry);

}  // namespace kyp
