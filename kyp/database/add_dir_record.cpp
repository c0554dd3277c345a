// Inserting a directory record at its sorted place under its parent.
#include <string>

#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "kyp/database/buffer_bytes.h"
#include "kyp/database/edits.h"
#include "platform/dos.h"

namespace kyp {

bool AddDirRecord(uint16_t parent, std::string_view name, bool announce) {
  const std::string newName = Cut(name, kNameCapacity);
  const uint32_t historyStart = FindHistoryStart();
  const uint32_t size = static_cast<uint32_t>(newName.size()) + 4;
  uint32_t used = UsedBytes();
  // A full buffer keeps what it has rather than lose its end or its history's room.
  if (newName.empty() || parent >= historyStart || !DirectoriesCanGrow(size)) return false;
  const uint32_t namePos = NamePosAt(parent) + NameLengthAt(parent) + 1u;
  if (namePos + newName.size() - 1 > kPathCapacity) return false;

  const bool parentIsRoot = IsDriveRoot(parent);
  const uint16_t grandParent = ParentAt(parent);
  uint32_t insertAt = NextRecord(parent);
  bool inside = false;  // among the smaller siblings and their subtrees
  for (uint32_t p = insertAt; p < used; p = NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    const bool isDir = p < historyStart;
    const uint16_t up = ParentAt(r);
    if (!inside) {
      if (isDir && up == parent && CompareNames(NameAt(r), newName) < 0) {
        inside = true;
        insertAt = NextRecord(p);
      }
    } else if ((isDir && up == parent && CompareNames(NameAt(r), newName) > 0) || up == kNone ||
               (!parentIsRoot && up <= grandParent) || !isDir) {
      inside = false;
    } else {
      insertAt = NextRecord(p);
    }
    if (!inside && up != kNone && up >= insertAt) SetParentAt(r, static_cast<uint16_t>(up + size));
  }
  if (insertAt > used) insertAt = used;

  MoveBytes(insertAt, insertAt + size, used - insertAt);
  run.UsedSize = static_cast<uint16_t>(used + size);
  SetByteAt(insertAt, static_cast<uint8_t>(namePos));
  SetParentAt(static_cast<uint16_t>(insertAt), parent);
  WriteName(insertAt, newName);

  if (run.settings.LocalMode && announce)
    dos::WriteStdout("Locally added: " + Parameter(run.CommandTail, 2) + "\r\n");
  run.LastTouched = static_cast<uint16_t>(insertAt);
  return true;
}

}  // namespace kyp
