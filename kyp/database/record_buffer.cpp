// Walks over the record buffer.
#include "kyp/database/record_buffer.h"

#include "kyp/base/report.h"
#include "kyp/base/run_state.h"

namespace kyp {

uint16_t FindHistoryStart(const DirDatabase& db) {
  const uint32_t used = db.UsedSize;
  // Straight through the buffer while every byte read lies inside it.
  const uint8_t* b = db.RecordBuffer.data();
  const size_t size = db.RecordBuffer.size();
  uint32_t p = 0;
  for (; p + kNameLengthField < size && p < used; p += kRecordHeaderSize + b[p + kNameLengthField])
    if (b[p + kNamePosField] == 0) return static_cast<uint16_t>(p);
  for (; p < used; p = db.NextRecord(p))
    if (db.IsHistoryRecord(static_cast<uint16_t>(p))) return static_cast<uint16_t>(p);
  return db.UsedSize;
}

uint32_t DirectoryRoom() {
  return static_cast<uint32_t>(kScanLimit) - kHistoryRecordSize * run.settings.HistorySize;
}

bool DirectoriesCanGrow(const DirDatabase& db, uint32_t bytes) {
  if (bytes == 0) return true;  // a full file from before the history's room still takes a rename
  return DirectoriesCanGrow(db, bytes, FindHistoryStart(db));
}

bool DirectoriesCanGrow(const DirDatabase& db, uint32_t bytes, uint32_t historyStart) {
  if (bytes == 0) return true;
  return historyStart + bytes <= DirectoryRoom() && db.UsedBytes() + bytes <= db.RecordBuffer.size();
}

std::string RecordPath(const DirDatabase& db, uint16_t offset) {
  uint16_t r = db.IsHistoryRecord(offset) ? db.ParentAt(offset) : offset;
  const uint32_t length = static_cast<uint32_t>(db.NamePosAt(r)) + db.NameLengthAt(r) - 1u;
  // A byte of NamePos can place a name past what a DOS path may hold.
  if (length > kPathCapacity) ReportCorruptDatabase(db);
  std::string path(length, ' ');
  auto put = [&path](uint32_t pos, char c) {  // pos is 1-based
    if (pos >= 1 && pos <= path.size()) path[pos - 1] = c;
  };
  bool first = true;
  while (true) {
    const uint8_t nameLength = db.NameLengthAt(r);
    if (nameLength > kNameCapacity || r >= db.UsedSize) ReportCorruptDatabase(db);
    const uint8_t namePos = db.NamePosAt(r);
    for (uint32_t i = 0; i < nameLength; ++i)
      put(namePos + i, static_cast<char>(db.ByteAt(r + kNameField + i)));
    const uint16_t parent = db.ParentAt(r);
    if (parent == kNone) {
      if (first) path.push_back('\\');  // a root alone is shown as c:\ .
      break;
    }
    put(namePos - 1u, '\\');
    // Parents always lie before their children; anything else is a cycle.
    if (parent >= r) ReportCorruptDatabase(db);
    r = parent;
    first = false;
  }
  return path;
}

void ReportCorruptDatabase(const DirDatabase& db) {
  ReportAndExit(ExitCode::kCorrupted, db.DatabasePath + " is corrupted; to correct call kyp /scan or kyp /qscan.");
}

}  // namespace kyp
