// Taking a directory (or only its subdirectories) out of the tree, with
// every history entry that names a removed directory.
#include <string>

#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "kyp/database/edits.h"
#include "kyp/database/path_utils.h"
#include "platform/dos.h"

namespace kyp {

namespace {

// Drops the history records that name target. After a removal p stays put, because the next record
// has slid into its place. Only bytes from historyStart on move, so directory offsets hold.
void RemoveHistoryOf(DirDatabase& db, uint16_t target, uint32_t historyStart) {
  uint32_t p = historyStart;
  while (p < db.UsedBytes()) {
    if (db.IsHistoryRecord(static_cast<uint16_t>(p)) && db.ParentAt(static_cast<uint16_t>(p)) == target &&
        p + kHistoryRecordSize <= db.UsedBytes()) {
      db.MoveBytes(p + kHistoryRecordSize, p, db.UsedBytes() - p - kHistoryRecordSize);
      db.UsedSize = static_cast<uint16_t>(db.UsedBytes() - kHistoryRecordSize);
    } else {
      p = db.NextRecord(p);
    }
  }
}

}  // namespace

// The subtree lies in one stretch behind its record. The loop sums its size and lowers every later
// link past offset by that sum; the bytes go last, so offsets stay readable meanwhile. Removing
// dos at 6 from c:, dos (7 bytes), temp (8), util, d:, work drops 15 bytes, and work's parent 29
// becomes 14.
void RemoveDirRecord(DirDatabase& db, uint16_t offset, bool announce, bool keepSelf) {
  const uint32_t historyStart = FindHistoryStart(db);
  if (offset >= historyStart) return;
  const uint32_t ownSize = db.RecordSizeAt(offset);
  uint32_t removed = keepSelf ? 0 : ownSize;
  RemoveHistoryOf(db, offset, historyStart);
  if (run.settings.LocalMode && announce)
    dos::WriteStdout("removed from database " + ExpandPathWithTrueNames(Parameter(run.CommandTail, 2)) +
                     " and its subdirectories\r\n");

  bool inside = false;  // in the subtree of offset
  for (uint32_t p = db.NextRecord(offset); p < db.UsedBytes(); p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint16_t up = db.ParentAt(r);
    if (p < historyStart) {
      if (!inside && up == offset) {
        inside = true;
      } else if (inside && (up < offset || up == kNone)) {
        inside = false;
      }
      if (inside) {
        // Must run before the loop reaches the history, while Targets still hold the old offsets.
        RemoveHistoryOf(db, r, historyStart);
        removed += db.RecordSizeAt(p);
      }
    }
    if (up != kNone && up > offset) db.SetParentAt(r, static_cast<uint16_t>(up - removed));
  }

  const uint32_t used = db.UsedBytes();
  const uint32_t start = std::min(keepSelf ? offset + ownSize : uint32_t{offset}, used);
  // Keeps the count in the next line from wrapping below zero.
  removed = std::min(removed, used - start);
  db.MoveBytes(start + removed, start, used - start - removed);
  db.UsedSize = static_cast<uint16_t>(used - removed);
  db.LastTouched = static_cast<uint16_t>(start);
}

}  // namespace kyp
