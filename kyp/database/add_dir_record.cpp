// Inserting a directory record at its sorted place under its parent.
#include <string>

#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "kyp/database/edits.h"
#include "platform/dos.h"

namespace kyp {

bool AddDirRecord(DirDatabase& db, uint16_t parent, std::string_view name, bool announce) {
  return AddDirRecord(db, parent, name, announce, FindHistoryStart(db));
}

// Walks the records once to find the place and shift parent offsets, then opens a gap and writes
// the record there. historyStart is the offset where the directory records end. A refusal returns
// false before any record is moved.
bool AddDirRecord(DirDatabase& db, uint16_t parent, std::string_view name, bool announce, uint32_t historyStart) {
  const std::string newName = CutToCapacity(name, kNameCapacity);
  const uint32_t size = static_cast<uint32_t>(newName.size()) + kRecordHeaderSize;
  uint32_t used = db.UsedBytes();
  // A full buffer keeps what it has rather than lose its end or its history's room.
  if (newName.empty() || parent >= historyStart || !DirectoriesCanGrow(db, size, historyStart)) return false;
  // 1-based position of the name in the full path: under c: (position 1, length 2) it is 4, as in
  // c:\work.
  const uint32_t namePos = db.NamePosAt(parent) + db.NameLengthAt(parent) + 1u;
  if (namePos + newName.size() - 1 > kPathCapacity) return false;

  // A root's own parent field is kNone, so the test against grandParent, which notices the walk
  // leaving the parent's subtree, would hold at once for a root.
  const bool parentIsRoot = db.IsDriveRoot(parent);
  const uint16_t grandParent = db.ParentAt(parent);
  uint32_t insertAt = db.NextRecord(parent);
  bool inside = false;  // among the smaller siblings and their subtrees
  for (uint32_t p = insertAt; p < used; p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const bool isDir = p < historyStart;
    const uint16_t up = db.ParentAt(r);
    if (!inside) {
      if (isDir && up == parent && CompareNames(db.NameViewAt(r), newName) < 0) {
        inside = true;
        insertAt = db.NextRecord(p);
      }
    } else if ((isDir && up == parent && CompareNames(db.NameViewAt(r), newName) > 0) || up == kNone ||
               (!parentIsRoot && up <= grandParent) || !isDir) {
      inside = false;
    } else {
      insertAt = db.NextRecord(p);
    }
    // Offsets at or past the gap grow by the record's size: with the gap at 16 and a size of 5, a
    // parent at 16 becomes 21. This happens during the walk, so siblings must already be in name
    // order.
    if (!inside && up != kNone && up >= insertAt) db.SetParentAt(r, static_cast<uint16_t>(up + size));
  }
  // A damaged last record can step past the data.
  if (insertAt > used) insertAt = used;

  // The tail moves first, because the new record is written over its old place.
  db.MoveBytes(insertAt, insertAt + size, used - insertAt);
  db.UsedSize = static_cast<uint16_t>(used + size);
  db.SetNamePosAt(insertAt, static_cast<uint8_t>(namePos));
  db.SetParentAt(static_cast<uint16_t>(insertAt), parent);
  db.WriteName(insertAt, newName);

  if (run.settings.LocalMode && announce)
    dos::WriteStdout("Locally added: " + Parameter(run.CommandTail, 2) + "\r\n");
  db.LastTouched = static_cast<uint16_t>(insertAt);
  return true;
}

}  // namespace kyp
