// Walks over the record buffer.
#include "kyp/database/record_buffer.h"

#include <algorithm>
#include <array>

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

uint32_t SoundHistoryStart(const DirDatabase& db) {
  const uint32_t used = db.UsedSize;
  if (used > db.RecordBuffer.size()) return kBrokenChain;
  const uint8_t* b = db.RecordBuffer.data();
  // One bit per offset marks the directory records; cleared up to used only,
  // so a mark counts only below the record being checked.
  std::array<uint64_t, 65536 / 64> directoryAt;
  std::fill_n(directoryAt.begin(), (used + 63) / 64, 0);
  const auto marked = [&directoryAt](uint32_t at) { return (directoryAt[at / 64] >> (at % 64) & 1) != 0; };
  uint32_t p = 0;
  // Directory records first, each with a parent before it (or none).  The
  // fields are read through a pointer to the record, checked to lie inside
  // used before any of them is read.
  while (p < used && b[p + kNamePosField] != 0) {
    if (used - p < kRecordHeaderSize) return kBrokenChain;
    const uint8_t* record = b + p;
    const uint32_t length = record[kNameLengthField];
    const uint32_t link = record[kParentField] | (record[kParentField + 1] << 8);
    const uint32_t next = p + kRecordHeaderSize + length;
    // length - 1 wraps for 0.
    if (length - 1 >= kNameCapacity || next > used || (link != kNone && (link >= p || !marked(link))))
      return kBrokenChain;
    directoryAt[p / 64] |= uint64_t{1} << (p % 64);
    p = next;
  }
  const uint32_t historyStart = p;
  // Then only history records, each naming a directory record.
  while (p < used) {
    if (used - p < kHistoryRecordSize) return kBrokenChain;
    const uint8_t* record = b + p;
    const uint32_t link = record[kParentField] | (record[kParentField + 1] << 8);
    if (record[kNamePosField] != 0 || record[kNameLengthField] != 1 || link >= p || !marked(link))
      return kBrokenChain;
    p += kHistoryRecordSize;
  }
  return historyStart;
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
