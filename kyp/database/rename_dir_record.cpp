// Giving a directory a new name and moving it, with its subtree, to the
// place where the new name sorts among its siblings.
#include <algorithm>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/buffer_bytes.h"
#include "kyp/database/edits.h"

namespace kyp {

namespace {

// Targets follow the two blocks that SwapAdjacentBlocks exchanged.
void FollowSwappedTargets(uint32_t lo, uint32_t mid, uint32_t hi) {
  for (uint32_t p = FindHistoryStart(); p < UsedBytes(); p = NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint32_t target = ParentAt(r);
    if (target >= lo && target < mid) {
      SetParentAt(r, static_cast<uint16_t>(target + (hi - mid)));
    } else if (target >= mid && target < hi) {
      SetParentAt(r, static_cast<uint16_t>(target - (mid - lo)));
    }
  }
}

void ShiftParentsIn(uint32_t from, uint32_t to, uint32_t lo, int32_t by) {
  for (uint32_t p = from; p < to; p = NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint16_t up = ParentAt(r);
    if (up != kNone && up >= lo) SetParentAt(r, static_cast<uint16_t>(up + by));
  }
}

}  // namespace

void SwapAdjacentBlocks(uint16_t lo, uint16_t mid, uint16_t hi) {
  if (!(lo < mid && mid < hi && hi <= UsedBytes())) return;
  const std::vector<uint8_t> first(run.RecordBuffer.begin() + lo, run.RecordBuffer.begin() + mid);
  const uint32_t secondLength = hi - mid;
  MoveBytes(mid, lo, secondLength);
  std::copy(first.begin(), first.end(), run.RecordBuffer.begin() + lo + secondLength);
  ShiftParentsIn(lo, lo + secondLength, lo, -static_cast<int32_t>(mid - lo));
  ShiftParentsIn(lo + secondLength, hi, lo, static_cast<int32_t>(secondLength));
}

bool RenameFits(uint16_t offset, size_t newNameLength) {
  const uint32_t historyStart = FindHistoryStart();
  uint32_t longest = 0;
  for (uint32_t p = offset; p < historyStart; p = NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    if (p > offset && (ParentAt(r) < offset || ParentAt(r) == kNone)) break;  // past the subtree
    longest = std::max<uint32_t>(longest, NamePosAt(r) + NameLengthAt(r) - 1u);
  }
  return longest + newNameLength <= kPathCapacity + NameLengthAt(offset);
}

bool RenameDirRecord(uint16_t offset, std::string_view newName) {
  const std::string name = Cut(newName, kNameCapacity);
  const uint32_t historyStart = FindHistoryStart();
  const uint32_t used = UsedBytes();
  if (name.empty() || offset >= historyStart || IsDriveRoot(offset)) return false;
  const uint32_t oldSize = RecordSizeAt(offset);
  const int32_t delta = static_cast<int32_t>(name.size() + 4) - static_cast<int32_t>(oldSize);
  // A full buffer keeps the old name rather than lose its end.
  if (offset + oldSize > used || (delta > 0 && !DirectoriesCanGrow(static_cast<uint32_t>(delta)))) return false;
  const uint16_t parent = ParentAt(offset);
  if (parent >= offset || !RenameFits(offset, name.size())) return false;

  uint32_t newPlace = historyStart;
  uint32_t subtreeEnd = historyStart;
  bool placeFound = false;
  bool endFound = false;
  for (uint32_t p = NextRecord(parent); p < used; p = NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const uint16_t up = ParentAt(r);
    if (p < historyStart) {
      if (!placeFound && ((up == parent && CompareNames(NameAt(r), name) > 0) || up < parent ||
                          up == kNone)) {
        newPlace = p;
        placeFound = true;
      }
      if (p > offset && !endFound) {
        if (up < offset || up == kNone) {
          subtreeEnd = p;
          endFound = true;
        } else {
          SetByteAt(p, static_cast<uint8_t>(NamePosAt(r) + delta));
        }
      }
    }
    if (up != kNone && up > offset) SetParentAt(r, static_cast<uint16_t>(up + delta));
  }

  MoveBytes(offset + oldSize, static_cast<uint32_t>(offset + oldSize + delta),
            used - offset - oldSize);
  run.UsedSize = static_cast<uint16_t>(used + delta);
  WriteName(offset, name);

  if (newPlace != offset && newPlace != subtreeEnd) {
    if (newPlace > offset) newPlace = static_cast<uint32_t>(newPlace + delta);
    subtreeEnd = static_cast<uint32_t>(subtreeEnd + delta);
    uint32_t lo = offset, mid = subtreeEnd, hi = newPlace;
    if (newPlace < offset) {
      lo = newPlace;
      mid = offset;
      hi = subtreeEnd;
    }
    if (lo < mid && mid < hi && hi <= UsedBytes()) {
      SwapAdjacentBlocks(static_cast<uint16_t>(lo), static_cast<uint16_t>(mid),
                         static_cast<uint16_t>(hi));
      FollowSwappedTargets(lo, mid, hi);
    }
  }
  run.LastTouched = parent;
  return true;
}

}  // namespace kyp
