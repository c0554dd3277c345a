// Finding a path among the directory records, and the drives they cover.
#include <string>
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

// One pre-order walk finds the components in order; returns missing.
size_t WalkComponents(const DirDatabase& db, const std::vector<std::string>& components, uint16_t& found) {
  const size_t m = components.size() - 1;
  size_t missing = m;
  uint16_t expectedParent = kNone;
  // The directory records end at the first history record.
  for (uint32_t p = 0; p < db.UsedSize && missing > 0; p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    if (db.IsHistoryRecord(r)) break;
    if (db.IsDriveRoot(r)) {
      const char letter = static_cast<char>(db.FirstNameByteAt(static_cast<uint16_t>(p)));
      std::string* identity = IdentityOf(letter);
      if (identity && *identity == " ") *identity = std::string(1, letter);
    }
    if (db.ParentAt(r) == expectedParent && db.NameViewAt(r) == components[missing]) {
      expectedParent = r;
      found = r;
      --missing;
    }
  }
  return missing;
}

}  // namespace

LookupResult LookupPath(const DirDatabase& db, std::string& path) {
  std::vector<std::string> components = SplitFromLeaf(path);
  const size_t m = components.size() - 1;
  LookupResult result;
  size_t missing = WalkComponents(db, components, result.found);

  std::string& drive = components[m];
  if (missing == m && !drive.empty()) {
    const std::string* start = IdentityOf(drive[0]);
    if (start && *start != " " && *start != std::string(1, drive[0])) {
      // The drive may be known under another letter that names the same place.
      for (char letter = 'c'; letter <= 'z' && missing == m; ++letter) {
        std::string& identity = *IdentityOf(letter);
        if (identity != " " && identity[0] == letter)
          identity = Cut(TrueRoot(letter), kDriveIdentityCapacity);
        if (identity != *IdentityOf(drive[0])) continue;
        drive[0] = letter;
        if (!run.CurrentDirKey.empty()) run.CurrentDirKey[0] = letter;
        missing = WalkComponents(db, components, result.found);
      }
    }
  }
  path = components[1];
  result.missing = static_cast<uint8_t>(missing > 255 ? 255 : missing);
  return result;
}

std::string ListDatabaseDrives(const DirDatabase& db) {
  std::string drives;
  for (uint32_t p = 0; p < db.UsedSize && !db.IsHistoryRecord(static_cast<uint16_t>(p));
       p = db.NextRecord(p))
    if (db.IsDriveRoot(static_cast<uint16_t>(p))) drives.push_back(static_cast<char>(db.FirstNameByteAt(static_cast<uint16_t>(p))));
  return Cut(drives, kTextCapacity);
}

}  // namespace kyp
