// The history of last-used directories, behind the directory records.
#pragma once

#include <cstdint>

namespace kyp {

// entry: a DirRecord offset, or in HistoryMode the chosen HistoryRecord.
void UpdateHistory(uint16_t entry);

}  // namespace kyp
