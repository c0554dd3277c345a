#include "kyp/scanning/auto_scan.h"

#include <string>

#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"
#include "kyp/database/own_files.h"
#include "kyp/database/record_buffer.h"
#include "kyp/dircmds/directory_command.h"
#include "kyp/scanning/progress_line.h"
#include "kyp/scanning/tree_scan.h"

namespace kyp {

namespace {

void EraseProgressLine() {
  if (ProgressShown()) StartProgressLine("");
}

void AddParentKnown(DirDatabase& db, uint8_t method, uint16_t parent, const std::string& name) {
  // A full buffer, or a path too long to record, adds nothing: no save and
  // no scan below it either.
  if (!AddDirRecord(db, parent, name, false)) return;
  SaveDatabaseFrom(db, db.LastTouched);
  if (method == 2) TreeScan(db, "", run.CurrentDirKey, 0, 0, ScanMode::kAdd, true, false);
}

void AddBelowKnownAncestor(DirDatabase& db, uint16_t ancestor) {
  const std::string start = RecordPath(db, ancestor);
  if (ProgressShown()) StartProgressLine("AutoScan ");
  TreeScan(db, "", start, 0, 0, ScanMode::kAdd, true, true);
  EraseProgressLine();
}

void RescanDrive(DirDatabase& db, uint16_t known) {
  const std::string root = RecordPath(db, known).substr(0, 3);
  // The drive's tree comes back as the disk has it; one save at the end.
  RemoveSubdirectoryRecords(db, root);
  if (ProgressShown()) StartProgressLine("AutoScan ");
  if (!RebuildDriveBlock(db, root)) TreeScan(db, "", root, 0, 0, ScanMode::kRescan, true, true);
  SaveDatabaseFrom(db, 0);
  EraseProgressLine();
}

}  // namespace

bool AutoScan(DirDatabase& main, KnownLookup* start) {
  const uint8_t method = run.settings.AutoScanMethod;
  if (method == 0 || method > 4) return false;
  // The start directory's drive may keep a file of its own.
  DirDatabase& db = run.CurrentDirKey.empty() ? main : HolderOf(main, run.CurrentDirKey[0]);

  std::string key = run.CurrentDirKey;
  // Either may change CurrentDirKey's drive.
  const LookupResult r = start ? start->Find(db, key) : LookupPath(db, key);
  if (r.missing == 0 || r.found == kNone) return false;
  if (run.CurrentDirKey.empty() ||
      ListDatabaseDrives(db).find(run.CurrentDirKey[0]) == std::string::npos) {
    return false;
  }

  // Everything below changes the database only, never the disk.
  switch (method) {
    case 1:
    case 2:
      if (r.missing == 1 && run.CurrentDirKey.size() != 3) {
        AddParentKnown(db, method, r.found, CutToCapacity(key, kNameCapacity));
      }
      break;
    case 3:
      AddBelowKnownAncestor(db, r.found);
      break;
    case 4:
      RescanDrive(db, r.found);
      break;
  }
  return true;
}

}  // namespace kyp
