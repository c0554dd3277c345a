// Field access and walks over the record buffer.  Every read goes through
// ByteAt, so no byte pattern can reach outside the buffer.
#include "kyp/database/record_buffer.h"

#include <algorithm>

#include "kyp/base/report.h"
#include "kyp/base/run_state.h"

namespace kyp {

void SetParentAt(uint16_t offset, uint16_t parent) {
  if (offset + 2u >= run.RecordBuffer.size()) return;
  run.RecordBuffer[offset + 1u] = static_cast<uint8_t>(parent & 0xFF);
  run.RecordBuffer[offset + 2u] = static_cast<uint8_t>(parent >> 8);
}

std::string NameAt(uint16_t offset) {
  std::string name;
  const uint8_t length = NameLengthAt(offset);
  name.reserve(length);
  for (uint32_t i = 0; i < length; ++i) name.push_back(static_cast<char>(ByteAt(offset + 4u + i)));
  return name;
}

uint16_t FindHistoryStart() {
  const uint32_t used = run.UsedSize;
  // Straight through the buffer while every byte read lies inside it.
  const uint8_t* b = run.RecordBuffer.data();
  const size_t size = run.RecordBuffer.size();
  uint32_t p = 0;
  for (; p < used && p + 3u < size; p += 4u + b[p + 3u])
    if (b[p] == 0) return static_cast<uint16_t>(p);
  for (; p < used; p = NextRecord(p))
    if (ByteAt(p) == 0) return static_cast<uint16_t>(p);
  return run.UsedSize;
}

uint32_t DirectoryRoom() {
  return static_cast<uint32_t>(kScanLimit) - kHistoryRecordSize * run.settings.HistorySize;
}

bool DirectoriesCanGrow(uint32_t bytes) {
  if (bytes == 0) return true;  // a full file from before the history's room still takes a rename
  const uint32_t used = std::min<uint32_t>(run.UsedSize, static_cast<uint32_t>(run.RecordBuffer.size()));
  return FindHistoryStart() + bytes <= DirectoryRoom() && used + bytes <= run.RecordBuffer.size();
}

std::string RecordPath(uint16_t offset) {
  uint16_t r = IsHistoryRecord(offset) ? ParentAt(offset) : offset;
  const uint32_t length = static_cast<uint32_t>(NamePosAt(r)) + NameLengthAt(r) - 1u;
  // A byte of NamePos can place a name past what a DOS path may hold.
  if (length > kPathCapacity) ReportCorruptDatabase();
  std::string path(length, ' ');
  auto put = [&path](uint32_t pos, char c) {  // pos is 1-based
    if (pos >= 1 && pos <= path.size()) path[pos - 1] = c;
  };
  bool first = true;
  while (true) {
    const uint8_t nameLength = NameLengthAt(r);
    if (nameLength > kNameCapacity || r >= run.UsedSize) ReportCorruptDatabase();
    const uint8_t namePos = NamePosAt(r);
    for (uint32_t i = 0; i < nameLength; ++i)
      put(namePos + i, static_cast<char>(ByteAt(r + 4u + i)));
    const uint16_t parent = ParentAt(r);
    if (parent == kNone) {
      if (first) path.push_back('\\');  // a root alone is shown as c:\ .
      break;
    }
    put(namePos - 1u, '\\');
    // Parents always lie before their children; anything else is a cycle.
    if (parent >= r) ReportCorruptDatabase();
    r = parent;
    first = false;
  }
  run.LastPath = path;
  return run.LastPath;
}

void ReportCorruptDatabase() {
  ReportAndExit(ExitCode::kCorrupted, run.DatabasePath + " is corrupted; to correct call KYP /[q]scan.");
}

}  // namespace kyp
