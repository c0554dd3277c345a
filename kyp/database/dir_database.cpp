/*
 * Keeps a list of the addresses of all live DirDatabase objects and gives the end of the run a
 * hook that walks it. Construction, also by move, adds an address and destruction removes it; move
 * assignment leaves the list alone, as both objects are already in it. A move hands over the duty
 * to save along with the buffer and the file.
 */
#include "kyp/database/dir_database.h"

#include <algorithm>
#include <optional>

#include "kyp/base/report.h"
#include "kyp/database/record_buffer.h"

namespace kyp {

namespace {

// Built on first use, so a database with static lifetime can enter itself whatever the order of
// initialisation.
std::vector<DirDatabase*>& Databases() {
  static std::vector<DirDatabase*> databases;
  return databases;
}

// Every end of the run: what each database holds back is saved, and the
// first that could not be written is named.
std::optional<std::string> EndDatabases() {
  std::optional<std::string> readOnly;
  for (DirDatabase* db : Databases()) {
    SaveHeldChangesAtEnd(*db);
    // Read after the save, because that save may itself turn the database read-only.
    if (db->DatabaseReadOnly && !readOnly) readOnly = db->DatabasePath;
  }
  return readOnly;
}

void Enter(DirDatabase* db) {
  Databases().push_back(db);
  SetEndOfRunHook(EndDatabases);
}

}  // namespace

DirDatabase::DirDatabase() { Enter(this); }

DirDatabase::~DirDatabase() { std::erase(Databases(), this); }

DirDatabase::DirDatabase(DirDatabase&& other) noexcept
    : RecordBuffer(std::move(other.RecordBuffer)),
      UsedSize(other.UsedSize),
      LastTouched(other.LastTouched),
      DatabaseFull(other.DatabaseFull),
      FullScanDrive(other.FullScanDrive),
      DatabasePath(std::move(other.DatabasePath)),
      DatabaseReadOnly(other.DatabaseReadOnly),
      DatabaseFile(std::move(other.DatabaseFile)),
      LoadedVersion(other.LoadedVersion),
      BufferFromFile(other.BufferFromFile),
      ScanBaseDirectories(other.ScanBaseDirectories),
      FileBytesSize(other.FileBytesSize),
      SaveHeld(other.SaveHeld) {
  other.SaveHeld = false;  // its changes and its state are this one's now
  other.DatabaseReadOnly = false;
  Enter(this);
}

DirDatabase& DirDatabase::operator=(DirDatabase&& other) noexcept {
  // Without this test a self-move would clear SaveHeld and lose the held change.
  if (this == &other) return *this;
  RecordBuffer = std::move(other.RecordBuffer);
  UsedSize = other.UsedSize;
  LastTouched = other.LastTouched;
  DatabaseFull = other.DatabaseFull;
  FullScanDrive = other.FullScanDrive;
  DatabasePath = std::move(other.DatabasePath);
  DatabaseReadOnly = other.DatabaseReadOnly;
  DatabaseFile = std::move(other.DatabaseFile);
  LoadedVersion = other.LoadedVersion;
  BufferFromFile = other.BufferFromFile;
  ScanBaseDirectories = other.ScanBaseDirectories;
  FileBytesSize = other.FileBytesSize;
  SaveHeld = other.SaveHeld;
  other.SaveHeld = false;
  other.DatabaseReadOnly = false;
  return *this;
}

const std::vector<DirDatabase*>& RunDatabases() { return Databases(); }

}  // namespace kyp
