// Finding a path among the directory records, and the drives they cover.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"

namespace kyp {

namespace {

// Components from the leaf: "c:\dos\util" gives util, dos, c:.  Index 0 is
// unused so that component k is components[k]; there is no limit on depth.
std::vector<std::string> SplitFromLeaf(std::string_view path) {
  std::vector<std::string> components(1);
  std::string_view rest = path;
  while (true) {
    while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    const size_t slash = rest.rfind('\\');
    if (slash == std::string_view::npos) break;
    components.emplace_back(rest.substr(slash + 1));
    rest = rest.substr(0, slash);
  }
  components.emplace_back(rest);
  return components;
}

// The DriveIdentityTable entry of a drive letter; none for another character.
std::string* IdentityOf(char letter) {
  const int i = DriveIndex(letter);
  return i < 0 ? nullptr : &run.DriveIdentityTable[i];
}

void NoteRootSeen(char letter) {
  std::string* identity = IdentityOf(letter);
  if (identity && *identity == " ") *identity = std::string(1, letter);
}

// A walk for components[missing] down to components[1], from record `from`
// on, each found record the parent of the next.
struct Walk {
  uint32_t from = 0;
  uint16_t expectedParent = kNone;
  size_t missing = 0;
  uint16_t found = kNone;
  uint32_t end = 0;                                  // where it stopped
  std::vector<std::pair<uint32_t, char>>* roots = nullptr;  // the drive roots it passed
};

// One pre-order walk finds the components in order.
void WalkComponents(const DirDatabase& db, const std::vector<std::string>& components, Walk& w) {
  // What a record that is a drive root or a child of the last component
  // found does to the walk.
  const auto visit = [&](uint32_t p, uint16_t parent) {
    const uint16_t r = static_cast<uint16_t>(p);
    if (parent == kNone) {
      const char letter = static_cast<char>(db.FirstNameByteAt(r));
      NoteRootSeen(letter);
      if (w.roots) w.roots->push_back({p, letter});
    }
    if (parent == w.expectedParent && db.NameViewAt(r) == components[w.missing]) {
      w.expectedParent = r;
      w.found = r;
      --w.missing;
    }
  };
  uint32_t p = w.from;
  // The directory records end at the first history record.  Straight
  // through the buffer while every header read lies inside it: a lookup
  // of a directory near the end passes every record.
  const uint8_t* b = db.RecordBuffer.data();
  const size_t size = db.RecordBuffer.size();
  const uint32_t headersEnd = std::min<uint32_t>(
      db.UsedSize, size < kRecordHeaderSize ? 0 : static_cast<uint32_t>(size - kRecordHeaderSize + 1));
  uint16_t expected = w.expectedParent;
  while (p < headersEnd && w.missing > 0) {
    // Over the records that are neither a history record, a drive root nor
    // a child of the last component found: the header as one word.
    uint32_t header = 0;
    for (; p < headersEnd; p += kRecordHeaderSize + (header >> 24)) {
      const uint8_t* h = b + p;
      header = static_cast<uint32_t>(h[0] | h[1] << 8 | h[2] << 16) | static_cast<uint32_t>(h[3]) << 24;
      const auto parent = static_cast<uint16_t>(header >> 8);
      if ((header & 0xFF) == 0 || parent == kNone || parent == expected) break;
    }
    if (p >= headersEnd) break;
    if ((header & 0xFF) == 0) {
      w.end = p;
      return;
    }
    visit(p, static_cast<uint16_t>(header >> 8));
    expected = w.expectedParent;
    p += kRecordHeaderSize + (header >> 24);
  }
  for (; p < db.UsedSize && w.missing > 0; p = db.NextRecord(p)) {
    if (db.IsHistoryRecord(static_cast<uint16_t>(p))) break;
    visit(p, db.ParentAt(static_cast<uint16_t>(p)));
  }
  w.end = p;
}

// The path below `from` by one component, as the walk splits it.
bool OneBelow(const std::vector<std::string>& components, const LookupPlace& from) {
  return from.record != kNone && components.size() >= 3 && components.size() == from.components.size() + 1 &&
         std::equal(components.begin() + 2, components.end(), from.components.begin() + 1);
}

LookupResult Lookup(const DirDatabase& db, std::string& path, const LookupPlace* from, LookupPlace* reached) {
  std::vector<std::string> components = SplitFromLeaf(path);
  const size_t m = components.size() - 1;
  LookupResult result;
  std::vector<std::pair<uint32_t, char>> roots;
  Walk w;
  w.missing = m;
  w.roots = reached ? &roots : nullptr;
  const bool below = from && OneBelow(components, *from);
  if (below) {
    // The walk from the start would find the same records up to there, and
    // pass the same roots.
    for (const char letter : from->roots) NoteRootSeen(letter);
    w.from = db.NextRecord(from->record);
    w.expectedParent = from->record;
    w.found = from->record;
    w.missing = 1;
  }
  WalkComponents(db, components, w);
  result.found = w.found;
  size_t missing = w.missing;
  bool again = false;

  std::string& drive = components[m];
  if (missing == m && !drive.empty()) {
    const std::string* start = IdentityOf(drive[0]);
    if (start && *start != " " && *start != std::string(1, drive[0])) {
      // The drive may be known under another letter that names the same place.
      for (char letter = 'c'; letter <= 'z' && missing == m; ++letter) {
        std::string& identity = *IdentityOf(letter);
        if (identity != " " && identity[0] == letter)
          identity = CutToCapacity(TrueRoot(letter), kDriveIdentityCapacity);
        if (identity != *IdentityOf(drive[0])) continue;
        drive[0] = letter;
        if (!run.CurrentDirKey.empty()) run.CurrentDirKey[0] = letter;
        Walk w2;
        w2.missing = m;
        w2.found = result.found;
        WalkComponents(db, components, w2);
        result.found = w2.found;
        missing = w2.missing;
        w.end = w2.end;
        again = true;
      }
    }
  }
  if (missing > 0) result.historyStart = std::min<uint32_t>(w.end, db.UsedSize);
  result.otherLetter = again;
  if (reached) {
    reached->record = kNone;
    if (!again && missing <= 1 && m >= 1 && result.found != kNone) {
      reached->components = components;
      if (missing == 1) reached->components.erase(reached->components.begin() + 1);
      reached->record = result.found;
      reached->roots = below ? from->roots : std::string();
      reached->rootsAfter.clear();
      for (const auto& root : roots) {
        if (root.first <= result.found)
          reached->roots.push_back(root.second);
        else
          reached->rootsAfter.push_back(root);
      }
    }
  }
  path = components[1];
  result.missing = static_cast<uint8_t>(missing > 255 ? 255 : missing);
  return result;
}

}  // namespace

LookupResult LookupPath(const DirDatabase& db, std::string& path) { return Lookup(db, path, nullptr, nullptr); }

LookupResult LookupPathBelow(const DirDatabase& db, std::string& path, const LookupPlace& from,
                             LookupPlace& reached) {
  return Lookup(db, path, &from, &reached);
}

void NoteDriveRootsSeen(const DirDatabase& db) {
  for (uint32_t p = 0; p < db.UsedSize && !db.IsHistoryRecord(static_cast<uint16_t>(p)); p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    if (db.IsDriveRoot(r)) NoteRootSeen(static_cast<char>(db.FirstNameByteAt(r)));
  }
}

std::string ListDatabaseDrives(const DirDatabase& db) {
  std::string drives;
  for (uint32_t p = 0; p < db.UsedSize && !db.IsHistoryRecord(static_cast<uint16_t>(p));
       p = db.NextRecord(p))
    if (db.IsDriveRoot(static_cast<uint16_t>(p))) drives.push_back(static_cast<char>(db.FirstNameByteAt(static_cast<uint16_t>(p))));
  return CutToCapacity(drives, kTextCapacity);
}

}  // namespace kyp
