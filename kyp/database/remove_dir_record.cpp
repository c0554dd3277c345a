// Taking a directory (or only its subdirectories) out of the tree, with
// every history entry that names a removed directory.
#include <string>

#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "kyp/database/buffer_bytes.h"
#include "kyp/database/edits.h"
#include "kyp/database/path_utils.h"
#include "platform/dos.h"

namespace kyp {

namespace {

void RemoveHistoryOf(uint16_t target, uint32_t historyStart) {
  uint32_t p = historyStart;
  while (p < UsedBytes()) {
    if (IsHistoryRecord(static_cast<uint16_t>(p)) && ParentAt(static_cast<uint16_t>(p)) == target &&
        p + kHistoryRecordSize <= UsedBytes()) {
      MoveBytes(p + kHistoryRecordSize, p, UsedBytes() - p - kHistoryRecordSize);
      run.UsedSize = static_cast<uint16_t>(UsedBytes() - kHistoryRecordSize);
    } else {
      p = NextRecord(p);
    }
  }
}

}  // namespace

void RemoveDirRecord(uint16_t offset, bool announce) {
  const uint32_t historyStart = FindHistoryStart();
  if (offset >= historyStart) return;
  const uint32_t ownSize = RecordSizeAt(offset);
  uint32_t removed = run.KeepSelf ? 0 : ownSize;
  RemoveHistoryOf(offset, historyStart);
  if (run.settings.LocalMode && announce)
    dos::WriteStdout("removed from database " + ExpandPath(Parameter(run.CommandTail, 2)) +
                     " and its subdirectories\r\n");

  bool inside = false;  // in the subtree of offset
  for (uint32_t p = NextRecord(offset); p < UsedBytes(); p = NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint16_t up = ParentAt(r);
    if (p < historyStart) {
      if (!inside && up == offset) {
        inside = true;
      } else if (inside && (up < offset || up == kNone)) {
        inside = false;
      }
      if (inside) {
        RemoveHistoryOf(r, historyStart);
        removed += RecordSizeAt(p);
      }
    }
    if (up != kNone && up > offset) SetParentAt(r, static_cast<uint16_t>(up - removed));
  }

  const uint32_t used = UsedBytes();
  const uint32_t start = std::min(run.KeepSelf ? offset + ownSize : uint32_t{offset}, used);
  removed = std::min(removed, used - start);
  MoveBytes(start + removed, start, used - start - removed);
  run.UsedSize = static_cast<uint16_t>(used - removed);
  run.LastTouched = static_cast<uint16_t>(start);
}

}  // namespace kyp
