/*
 * Keeps the separate database files of own drives: it derives their names, opens and loads each on
 * first use, and hands out pointers to the loaded databases. The OwnFiles object registers itself
 * in a file-wide pointer, through which the free functions reach it; without one they find no own
 * files. Pointers handed out point into that object, so they must not outlive it. RecordPathIn
 * works on whichever database it is given and adds the missing records of a path there.
 */
#include "kyp/database/own_files.h"

#include <algorithm>
#include <utility>

#include "kyp/base/limits.h"
#include "kyp/database/edits.h"
#include "kyp/database/record_buffer.h"
#include "platform/dos.h"

namespace kyp {

// The range test comes first, so that the index passed on is 0 to 25. Upper case is refused here;
// HolderOf folds its letter beforehand.
bool IsOwnDrive(char drive) { return drive >= 'a' && drive <= 'z' && dos::HasOwnDatabase(drive - 'a'); }

std::string OwnFilePath(std::string_view mainPath, char drive) {
  const size_t nameStart = mainPath.find_last_of("\\/:") == std::string_view::npos ? 0 : mainPath.find_last_of("\\/:") + 1;
  size_t dot = mainPath.rfind('.');
  // A dot before the name belongs to a directory: "c:\a.b\kyp" and s give "c:\a.b\kyp_s", not a
  // change to "a.b".
  if (dot == std::string_view::npos || dot < nameStart) dot = mainPath.size();
  return std::string(mainPath.substr(0, dot)) + "_" + std::string(1, drive) + std::string(mainPath.substr(dot));
}

bool OpenDatabaseFile(DirDatabase& db) { return OpenDatabaseFile(db, DatabaseReach(db)); }

bool OpenDatabaseFile(DirDatabase& db, dos::Reach reach) {
  if (db.DatabaseFile.Open(db.DatabasePath, dos::Access::kReadWrite, reach) == dos::kOk) return true;
  if (db.DatabaseFile.Open(db.DatabasePath, dos::Access::kRead) != dos::kOk) return false;
  db.DatabaseReadOnly = true;
  return true;
}

namespace {
OwnFiles* current = nullptr;
}  // namespace

OwnFiles::OwnFiles(std::string mainPath) : mainPath_(std::move(mainPath)) {
  // Room for one entry per letter, so push_back never reallocates and the pointers given out by Of
  // stay valid.
  entries_.reserve(26);
  current = this;
}

OwnFiles::~OwnFiles() {
  // A later object may have taken the place; its registration must survive this one's end.
  if (current == this) current = nullptr;
}

DirDatabase* OwnFiles::Of(char drive, uint32_t* chain) {
  if (chain) *chain = kNotWalked;
  if (!IsOwnDrive(drive)) return nullptr;
  auto it = std::find_if(entries_.begin(), entries_.end(), [drive](const Entry& e) { return e.drive == drive; });
  if (it == entries_.end()) {
    entries_.push_back(Entry{drive, false, DirDatabase{}});
    it = entries_.end() - 1;
  }
  Entry& e = *it;
  if (!e.tried) {
    // Set before the attempt, so a file that fails to open is not tried again: later calls find it
    // closed and return nullptr.
    e.tried = true;
    e.db.DatabasePath = OwnFilePath(mainPath_, drive);
    if (!reach_) reach_ = DatabaseReach(mainPath_);
    if (OpenDatabaseFile(e.db, *reach_)) LoadDatabase(e.db, chain);
  }
  return e.db.DatabaseFile.IsOpen() ? &e.db : nullptr;
}

DirDatabase* OwnFileOf(char drive) { return current ? current->Of(drive) : nullptr; }

std::vector<DirDatabase*> OwnFileList() {
  std::vector<DirDatabase*> files;
  for (char d = 'a'; d <= 'z'; ++d)
    if (DirDatabase* f = OwnFileOf(d)) files.push_back(f);
  return files;
}

void CheckOwnFileChains() {
  if (!current) return;
  // The pointers are gathered first with what their load told; only files loaded earlier, still at
  // kNotWalked, need a walk of their own.
  std::vector<std::pair<DirDatabase*, uint32_t>> files;
  for (char d = 'a'; d <= 'z'; ++d) {
    uint32_t chain = kNotWalked;
    if (DirDatabase* f = current->Of(d, &chain)) files.emplace_back(f, chain);
  }
  for (const auto& [file, chain] : files)
    if ((chain == kNotWalked ? SoundHistoryStart(*file) : chain) == kBrokenChain) ReportCorruptDatabase(*file);
}

// Each round looks the path up and adds at most one record, so n components need up to n additions
// and one last lookup. With no e: block, "e:\dos\temp" gets e:, dos and temp in rounds 0 to 2 and
// is found in round 3. Looking up afresh means no offset is carried across an insertion.
uint16_t RecordPathIn(DirDatabase& db, const std::string& path) {
  std::vector<std::string> components;
  for (size_t i = 0; i <= path.size();) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) components.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  if (components.empty() || components[0].size() != 2 || components[0][1] != ':') return kNone;
  for (size_t round = 0; round <= components.size(); ++round) {
    // A copy, because LookupPath cuts its argument down to the last component.
    std::string last = path;
    const LookupResult r = LookupPath(db, last);
    if (r.found != kNone && r.missing == 0) return r.found;
    if (r.found == kNone) {
      // A drive block of its own behind the others, before the history
      // (whose Targets all lie before it).
      const uint32_t size = kRecordHeaderSize + 2;
      if (!DirectoriesCanGrow(db, size)) return kNone;
      const uint32_t at = FindHistoryStart(db);
      // The history moves up before UsedSize grows, as the count of bytes to move is taken from
      // the old size.
      db.MoveBytes(at, at + size, db.UsedBytes() - at);
      db.UsedSize = static_cast<uint16_t>(db.UsedSize + size);
      db.SetNamePosAt(at, 1);
      db.SetParentAt(at, kNone);
      db.WriteName(at, components[0]);
      db.LastTouched = static_cast<uint16_t>(at);
      continue;
    }
    if (r.missing >= components.size()) return kNone;
    // The first missing component: of 3 with 1 missing, index 2.
    if (!AddDirRecord(db, r.found, components[components.size() - r.missing], false)) return kNone;
  }
  return kNone;
}

DirDatabase& HolderOf(DirDatabase& main, char drive) {
  // Setting bit 0x20 turns an upper-case letter into the lower-case one that IsOwnDrive accepts.
  // An own drive whose file is not open falls back to the main database.
  DirDatabase* own = OwnFileOf(static_cast<char>(drive | 0x20));
  return own ? *own : main;
}

}  // namespace kyp
