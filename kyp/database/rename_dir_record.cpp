// Giving a directory a new name and moving it, with its subtree, to the
// place where the new name sorts among its siblings.
#include <algorithm>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "kyp/database/edits.h"

namespace kyp {

namespace {

// Targets follow the two blocks that SwapAdjacentBlocks exchanged.
void FollowSwappedTargets(DirDatabase& db, uint32_t lo, uint32_t mid, uint32_t hi) {
  // History records keep a directory's offset in the field where a directory record keeps its
  // parent. With lo 100, mid 130 and hi 150, a target of 110 becomes 130 and one of 135 becomes
  // 105.
  for (uint32_t p = FindHistoryStart(db); p < db.UsedBytes(); p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint32_t target = db.ParentAt(r);
    if (target >= lo && target < mid) {
      db.SetParentAt(r, static_cast<uint16_t>(target + (hi - mid)));
    } else if (target >= mid && target < hi) {
      db.SetParentAt(r, static_cast<uint16_t>(target - (mid - lo)));
    }
  }
}

// Runs after the bytes have moved: from and to bound a block at its new place, while its parents
// still hold old offsets. Parents below lo did not move.
void ShiftParentsIn(DirDatabase& db, uint32_t from, uint32_t to, uint32_t lo, int32_t by) {
  for (uint32_t p = from; p < to; p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint16_t up = db.ParentAt(r);
    if (up != kNone && up >= lo) db.SetParentAt(r, static_cast<uint16_t>(up + by));
  }
}

}  // namespace

// Both blocks must hold whole subtrees, because a parent at or after lo is taken to lie in its
// child's own block. History targets are left to the caller.
void SwapAdjacentBlocks(DirDatabase& db, uint16_t lo, uint16_t mid, uint16_t hi) {
  if (!(lo < mid && mid < hi && hi <= db.UsedBytes())) return;
  const std::vector<uint8_t> first(db.RecordBuffer.begin() + lo, db.RecordBuffer.begin() + mid);
  const uint32_t secondLength = hi - mid;
  db.MoveBytes(mid, lo, secondLength);
  std::copy(first.begin(), first.end(), db.RecordBuffer.begin() + lo + secondLength);
  ShiftParentsIn(db, lo, lo + secondLength, lo, -static_cast<int32_t>(mid - lo));
  ShiftParentsIn(db, lo + secondLength, hi, lo, static_cast<int32_t>(secondLength));
}

// The old length is added on the right rather than subtracted on the left, so the unsigned sum
// cannot wrap. A name of 3 letters at position 9 ends at 11.
bool RenameFits(const DirDatabase& db, uint16_t offset, size_t newNameLength) {
  const uint32_t historyStart = FindHistoryStart(db);
  uint32_t longest = 0;
  for (uint32_t p = offset; p < historyStart; p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    if (p > offset && (db.ParentAt(r) < offset || db.ParentAt(r) == kNone)) break;  // past the subtree
    longest = std::max<uint32_t>(longest, db.NamePosAt(r) + db.NameLengthAt(r) - 1u);
  }
  return longest + newNameLength <= kPathCapacity + db.NameLengthAt(offset);
}

bool RenameDirRecord(DirDatabase& db, uint16_t offset, std::string_view newName) {
  const std::string name = CutToCapacity(newName, kNameCapacity);
  const uint32_t historyStart = FindHistoryStart(db);
  const uint32_t used = db.UsedBytes();
  if (name.empty() || offset >= historyStart || db.IsDriveRoot(offset)) return false;
  const uint32_t oldSize = db.RecordSizeAt(offset);
  const int32_t delta = static_cast<int32_t>(name.size() + kRecordHeaderSize) - static_cast<int32_t>(oldSize);
  // A full buffer keeps the old name rather than lose its end.
  if (offset + oldSize > used || (delta > 0 && !DirectoriesCanGrow(db, static_cast<uint32_t>(delta)))) return false;
  const uint16_t parent = db.ParentAt(offset);
  // Refusals have to come before the walk below, which already edits records in place.
  if (parent >= offset || !RenameFits(db, offset, name.size())) return false;

  uint32_t newPlace = historyStart;
  uint32_t subtreeEnd = historyStart;
  bool placeFound = false;
  bool endFound = false;
  // One walk finds the new place and the subtree's end, both as offsets from before the move, and
  // goes on through the history because its targets shift too.
  for (uint32_t p = db.NextRecord(parent); p < used; p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint16_t up = db.ParentAt(r);
    if (p < historyStart) {
      if (!placeFound && ((up == parent && CompareNames(db.NameAt(r), name) > 0) || up < parent ||
                          up == kNone)) {
        newPlace = p;
        placeFound = true;
      }
      if (p > offset && !endFound) {
        if (up < offset || up == kNone) {
          subtreeEnd = p;
          endFound = true;
        } else {
          db.SetNamePosAt(p, static_cast<uint8_t>(db.NamePosAt(r) + delta));
        }
      }
    }
    // The renamed record keeps its offset for now, so its direct children need no change; only
    // what starts behind it moves.
    if (up != kNone && up > offset) db.SetParentAt(r, static_cast<uint16_t>(up + delta));
  }

  // The tail moves before the name is written, or a longer name would overwrite the next record.
  db.MoveBytes(offset + oldSize, static_cast<uint32_t>(offset + oldSize + delta),
            used - offset - oldSize);
  db.UsedSize = static_cast<uint16_t>(used + delta);
  db.WriteName(offset, name);

  // Either value means the order already holds. Otherwise, with offset 40, subtree end 60, new
  // place 90 and delta 2, the blocks 40 to 62 and 62 to 92 change places.
  if (newPlace != offset && newPlace != subtreeEnd) {
    if (newPlace > offset) newPlace = static_cast<uint32_t>(newPlace + delta);
    subtreeEnd = static_cast<uint32_t>(subtreeEnd + delta);
    uint32_t lo = offset, mid = subtreeEnd, hi = newPlace;
    if (newPlace < offset) {
      lo = newPlace;
      mid = offset;
      hi = subtreeEnd;
    }
    if (lo < mid && mid < hi && hi <= db.UsedBytes()) {
      SwapAdjacentBlocks(db, static_cast<uint16_t>(lo), static_cast<uint16_t>(mid),
                         static_cast<uint16_t>(hi));
      FollowSwappedTargets(db, lo, mid, hi);
    }
  }
  // Saving starts from here: the changed records all lie behind the parent.
  db.LastTouched = parent;
  return true;
}

}  // namespace kyp
