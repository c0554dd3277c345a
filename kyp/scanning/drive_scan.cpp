#include "kyp/scanning/drive_scan.h"

#include <algorithm>
#include <array>
#include <string>

#include "kyp/base/run_state.h"
#include "kyp/base/scoped_override.h"
#include "kyp/database/edits.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/scanning/progress_line.h"
#include "kyp/scanning/tree_scan.h"
#include "platform/screen.h"

namespace kyp {

namespace {

bool IsDriveLetter(char c) { return c >= 'a' && c <= 'z'; }

bool HasNoParameter(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

void StartScanningLine() {
  if (ProgressShown()) StartProgressLine("Scanning ");
  run.ProgressColumn = 10;
}

// What d really stands for; a leading blank means "not to be scanned".
std::string CanonicalName(char d, bool defaultList) {
  if (!IsDriveLetter(d)) return " ";
  if (defaultList && DriveTypeCode(d) != DriveType::kFixed) return " ";
  std::string info = TrueRoot(d);
  return info.empty() ? std::string(" ") : info;
}

// The drive that d is only another view of, or 0.
char AliasOf(char d, const std::string& info, const std::array<std::string, 26>& checked) {
  const char k = info[0];
  if (k == ' ' || k == d) return 0;
  if (info.size() > 1 && info[1] == ':') return k;
  for (char j = 'a'; j <= 'z'; ++j) {
    const std::string& name = checked[static_cast<size_t>(j - 'a')];
    if (name.empty() || name[0] == ' ') continue;
    if (info.find(name) != std::string::npos) return j;
  }
  return 0;
}

// The old block of the drive goes before the new one is appended.
void RemoveDriveBlock(DirDatabase& db, char d) {
  std::string root = std::string(1, d) + ":\\";
  const LookupResult r = [&db, &root] {
    // A lookup may move the key to another letter: this one must not.
    const ScopedOverride key(run.CurrentDirKey);
    return LookupPath(db, root);
  }();
  // A lookup may answer for another letter that names the same place;
  // only d's own block is replaced.
  if (r.missing != 0 || r.found == kNone || db.NameAt(r.found) != std::string(1, d) + ":") return;
  RemoveDirRecord(db, r.found, false, false);
}

}  // namespace

std::string ScanDrives(DirDatabase& db, std::string_view driveList, ScanOverflow* overflow) {
  std::string scanned;
  db.UsedSize = FindHistoryStart(db);
  StartScanningLine();

  const bool defaultList = driveList == kDefaultDriveList;
  const bool aliasCheck = HasNoParameter(run.CommandTail);
  // Canonical names recorded by this call; empty: not checked yet.
  std::array<std::string, 26> checked;

  for (size_t i = 0; i < driveList.size(); ++i) {
    const char d = driveList[i];
    const std::string info = CanonicalName(d, defaultList);

    char alias = 0;
    if (aliasCheck && IsDriveLetter(d)) {
      alias = AliasOf(d, info, checked);
      const std::string entry = CutToCapacity(info, kDriveIdentityCapacity);
      checked[static_cast<size_t>(d - 'a')] = entry;
      run.DriveIdentityTable[static_cast<size_t>(d - 'a')] = entry;
    }

    if (db.DatabaseFull) continue;

    if (alias == 0) {
      if (info[0] == ' ' || !DriveActive(d)) continue;
      RemoveDriveBlock(db, d);
      if (ProgressShown()) ShowProgressText(run.ProgressColumn, std::string(1, UpperLetter(d)));
      ++run.ProgressColumn;
      const std::string root = std::string(1, d) + ":";
      TreeScan(db, root, root, 1, kNone, ScanMode::kRecord, true, true, overflow);
      scanned += d;
    } else {
      if (ProgressShown()) {
        StartProgressLine("Information on drive " + std::string(1, UpperLetter(alias)) +
                          ": will be used; skipped " + std::string(1, UpperLetter(d)) +
                          ": = " + info);
        video::WriteLine("");
      }
      if (i + 1 < driveList.size()) StartScanningLine();
    }
  }

  if (ProgressShown()) video::WriteLine("");
  return scanned;
}

}  // namespace kyp
