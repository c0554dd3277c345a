// Placeholder until this module is written.
#include "kyp/database/record_buffer.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

uint8_t NamePosAt(uint16_t) { return 0; }
uint16_t ParentAt(uint16_t) { return 0; }
void SetParentAt(uint16_t, uint16_t) {}
uint8_t NameLengthAt(uint16_t) { return 0; }
std::string NameAt(uint16_t) { return {}; }
bool IsHistoryRecord(uint16_t) { return false; }
bool IsDriveRoot(uint16_t) { return false; }
uint32_t NextRecord(uint32_t o) { return o + 4; }
uint8_t ByteAt(uint32_t) { return 0; }
void LoadDatabase() {}
void LoadDatabaseForScan(bool) {}
uint16_t FindHistoryStart() { return 0; }
std::string RecordPath(uint16_t) { return {}; }
void SaveDatabaseFrom(uint16_t) {}
void ReportCorruptDatabase() { std::abort(); }

}  // namespace kyp
