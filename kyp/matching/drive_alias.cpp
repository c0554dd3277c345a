#include "kyp/matching/drive_alias.h"

#include <string>

#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"
#include "kyp/database/path_utils.h"
#include "kyp/scanning/auto_scan.h"

namespace kyp {

namespace {

bool Missing(const std::string& root) { return root.empty() || root[0] == ' '; }

// A substitute ("c:\work") or an assigned letter ("c:") names a place on a
// local drive of the database directly.
bool FindLocalRoot(const DirDatabase& db, PassState& pass) {
  std::string key = pass.query.SubtreeRoot;
  const LookupResult found = LookupPath(db, key);
  if (found.missing != 0) return false;
  pass.query.SubtreeMode = true;
  pass.query.SubtreeMinOffset = found.found;
  ++pass.fragmentLength;
  return true;
}

// A network root: the first database drive whose own root contains it.
bool FindNetworkRoot(const DirDatabase& db, PassState& pass) {
  bool found = false;
  for (char letter = 'a'; letter <= 'z' && !pass.query.SubtreeMode; ++letter) {
    const std::string& entry = run.DriveIdentityTable[letter - 'a'];
    if (entry.empty() || entry == " ") continue;
    const std::string root = TrueRoot(entry[0]);
    // A missing drive's blank root would be found in any text.
    if (Missing(root) || pass.query.SubtreeRoot.find(root) == std::string::npos) continue;
    std::string rest = root.size() < pass.query.SubtreeRoot.size() ? pass.query.SubtreeRoot.substr(root.size()) : "";
    if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    // The drive itself is "x:", so that the alias form keeps its "\".
    const std::string path = std::string(1, letter) + (rest.empty() ? ":" : ":\\" + rest);
    std::string key = path;
    const LookupResult r = LookupPath(db, key);
    if (r.missing == 0) {
      pass.query.SubtreeMinOffset = r.found;
      ++pass.fragmentLength;
      pass.query.SubtreeRoot = path;
      found = true;
    }
    pass.query.SubtreeMode = true;
  }
  return found;
}

}  // namespace

bool ResolveDriveAlias(DirDatabase& db, PassState& pass) {
  pass.query.SubtreeRoot = CutToCapacity(TrueRoot(static_cast<char>(pass.query.SearchDrive)), kPathCapacity);
  if (Missing(pass.query.SubtreeRoot)) return false;
  const bool found = pass.query.SubtreeRoot.size() >= 2 && pass.query.SubtreeRoot[1] == ':'
                         ? FindLocalRoot(db, pass)
                         : FindNetworkRoot(db, pass);
  if (pass.query.SubtreeMode) {
    if (!run.StartDir.empty() && static_cast<uint8_t>(run.StartDir[0]) == pass.query.SearchDrive) {
      std::string key = pass.query.SubtreeRoot + run.StartDir.substr(2);
      if (key.size() > 3 && key.back() == '\\') key.pop_back();
      run.CurrentDirKey = key;  // whole: a cut key would find another directory
    }
    AutoScan(db);
  }
  return found;
}

}  // namespace kyp
