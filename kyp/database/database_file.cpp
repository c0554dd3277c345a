// Loading kyp.idx into the record buffer and writing it back.
//
// Another run may load and save the same file at any time, so loads and
// saves hold the file's lock, and a save never overwrites content that is
// newer than what this run loaded.  A save replaces the whole file at once,
// so the file is the buffer byte for byte, old or new, never half of each.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "kyp/base/report.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "platform/dos.h"

namespace kyp {

namespace {

constexpr uint32_t kLoadReserve = 18448;     // room the rest of the run needs
constexpr uint32_t kRoomyFree = 81920;       // enough for a full buffer
constexpr uint32_t kBelowBuffer = 17408;     // kept free below a small buffer
constexpr size_t kScanReadLimit = kBufferCapacity - 1;

// A failure KYP does not test: one line naming the error and the file.
[[noreturn]] void FailReading(DirDatabase& db, uint16_t error) {
  db.DatabaseFile.Unlock();
  FailUnchecked(error, "reading " + db.DatabasePath);
}

// Reads up to count bytes from offset 0; returns the DOS error, done the
// number of bytes read.
uint16_t ReadFromStart(DirDatabase& db, size_t count, size_t& done) {
  return db.DatabaseFile.ReadAt(0, db.RecordBuffer.data(), count, done);
}

// A drive root first: 01 FF FF 02.
bool RootFirst(const DirDatabase& db) {
  return db.UsedSize >= kRecordHeaderSize && db.NamePosAt(0) == 1 && db.IsDriveRoot(0) && db.NameLengthAt(0) == 2;
}

// Every record must lie inside the data and carry a name of 1 to 12
// characters, so that no later walk meets a record it cannot step over.
bool RecordsFitTheData(const DirDatabase& db) {
  if (!RootFirst(db)) return false;
  uint32_t p = 0;
  while (p < db.UsedSize) {
    const uint8_t length = db.ByteAt(p + kNameLengthField);
    if (length == 0 || length > kNameCapacity) return false;
    p = db.NextRecord(p);
  }
  return p == db.UsedSize;
}

// A digest of the directory records at the front of bytes (never 0).
uint64_t DirectoriesDigest(std::span<const uint8_t> bytes) {
  size_t end = 0;
  while (end + kRecordHeaderSize <= bytes.size() && bytes[end + kNamePosField] != 0)
    end += size_t{bytes[end + kNameLengthField]} + kRecordHeaderSize;
  end = std::min(end, bytes.size());
  uint64_t h = 14695981039346656037ULL ^ end;
  for (size_t i = 0; i < end; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
  return h == 0 ? 1 : h;
}

// The directory records of the file as it is now.
uint64_t FileDirectoriesDigest(DirDatabase& db) {
  std::vector<uint8_t> bytes(kScanReadLimit);
  size_t done = 0;
  if (db.DatabaseFile.ReadAt(0, bytes.data(), bytes.size(), done) != dos::kOk) return 0;
  return DirectoriesDigest(std::span(bytes).first(done));
}

// Another run saved since this one loaded.  A scan keeps no history: when
// only the history changed meanwhile, the scan loses nothing of the other
// run's, as if that run had come first, and is written all the same.
bool OverwritesAnotherRun(DirDatabase& db) {
  if (!db.BufferFromFile) return false;
  const uint64_t version = db.DatabaseFile.Version();
  if (version == db.LoadedVersion) return false;
  // 0: what the file will hold cannot be told.
  return version == 0 || db.ScanBaseDirectories == 0 || FileDirectoriesDigest(db) != db.ScanBaseDirectories;
}

// Notes that the open file holds the buffer's first bytes, so that a save
// of the same bytes can be left out.
void NoteFileBytes(DirDatabase& db, size_t used) { db.FileBytesSize = used; }

// The open file still holds the buffer's first used bytes.  Read back from
// the end, where a jump's change lies, a small piece first and then the rest
// in large ones: no copy of the file is kept for this.
bool FileHoldsBuffer(DirDatabase& db, size_t used) {
  std::array<uint8_t, 32768> piece;
  size_t step = 4096;
  for (size_t end = used; end > 0; step = piece.size()) {
    const size_t start = end > step ? end - step : 0;
    const size_t count = end - start;
    size_t done = 0;
    if (db.DatabaseFile.ReadAt(static_cast<uint32_t>(start), piece.data(), count, done) != dos::kOk || done != count ||
        !std::equal(piece.begin(), piece.begin() + static_cast<long>(count),
                    db.RecordBuffer.begin() + static_cast<long>(start)))
      return false;
    end = start;
  }
  return true;
}

// The folders that the path of a new database names, made where missing,
// so that a database can live under ~/.local/share/kyp from the first
// scan on.  Not on a removable drive: a folder there may lead off it.
void MakeDatabaseFolders(const DirDatabase& db) {
  if (DatabaseReach(db) != dos::Reach::kAnywhere) return;
  const std::string& path = db.DatabasePath;
  size_t from = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  if (from < path.size() && (path[from] == '\\' || path[from] == '/')) ++from;
  for (size_t p = path.find_first_of("\\/", from); p != std::string::npos;
       p = path.find_first_of("\\/", p + 1)) {
    const std::string folder = path.substr(0, p);
    uint8_t attr = 0;
    if (dos::GetAttributes(folder, attr) == dos::kOk) continue;
    // What cannot be made shows when the file cannot be created.
    if (dos::MakeDirectory(folder) != dos::kOk) return;
  }
}

// The first save of a database that no file holds yet (a scan made it).
void CreateFile(DirDatabase& db, size_t used) {
  MakeDatabaseFolders(db);
  const uint16_t error = db.DatabaseFile.CreateWhole(db.DatabasePath, db.RecordBuffer.data(), used,
                                                      DatabaseReach(db));
  if (error == dos::kWriteFault) ReportAndExit(ExitCode::kCannotWrite, "error writing KYP database");
  if (error != dos::kOk) {
    // It cannot be made there, or another run made it meanwhile, whose
    // content wins.
    db.DatabaseReadOnly = true;
    return;
  }
  db.LoadedVersion = db.DatabaseFile.Version();
  db.BufferFromFile = true;
  db.ScanBaseDirectories = 0;  // the buffer now holds what the file holds
  NoteFileBytes(db, used);
}

// atEnd: the run ends after this save, which may then finish after the
// directory change (the platform's ReplaceContent).
void Write(DirDatabase& db, bool atEnd) {
  db.SaveHeld = false;  // the whole buffer is written, or dropped with the rest
  if (db.DatabaseReadOnly) return;
  const size_t used = std::min<size_t>(db.UsedSize, db.RecordBuffer.size());
  // The file holds these bytes already (a repeated jump): nothing to write,
  // and nothing of another run's to be overwritten.
  if (db.BufferFromFile && db.FileBytesSize != 0 && db.FileBytesSize == used && FileHoldsBuffer(db, used))
    return;
  if (!db.DatabaseFile.IsOpen()) {
    CreateFile(db, used);
    return;
  }
  db.DatabaseFile.Lock(true);
  if (OverwritesAnotherRun(db)) {
    // Another run saved since this one loaded: its content wins.
    db.DatabaseFile.Unlock();
    db.DatabaseReadOnly = true;
    return;
  }
  const uint16_t error = db.DatabaseFile.ReplaceContent(db.RecordBuffer.data(), used, atEnd);
  if (error == dos::kAccessDenied) {
    // The directory takes no new file, and a write in place is not safe:
    // the change is dropped as in a read-only run.
    db.DatabaseFile.Unlock();
    db.DatabaseReadOnly = true;
    return;
  }
  if (error != dos::kOk) {
    db.DatabaseFile.Unlock();
    ReportAndExit(ExitCode::kCannotWrite, "error writing KYP database");
  }
  db.LoadedVersion = db.DatabaseFile.Version();
  db.BufferFromFile = true;
  db.ScanBaseDirectories = 0;  // the buffer now holds what the file holds
  NoteFileBytes(db, used);
  db.DatabaseFile.Unlock();
}

}  // namespace

dos::Reach DatabaseReach(std::string_view path) {
  const char letter = path.size() >= 2 && path[1] == ':' ? path[0]
                                                         : static_cast<char>('a' + dos::GetCurrentDrive());
  return DriveTypeCode(letter) == DriveType::kRemovable ? dos::Reach::kOwnDrive : dos::Reach::kAnywhere;
}

void LoadDatabase(DirDatabase& db, uint32_t* historyStart) {
  db.DatabaseFile.Lock(false);
  uint32_t fileLength = 0;
  if (uint16_t error = db.DatabaseFile.Size(fileLength)) FailReading(db, error);
  const uint64_t free = dos::LargestFreeBlock();
  if (uint64_t{fileLength} + kLoadReserve > free) {
    db.DatabaseFile.Unlock();
    ReportAndExit(ExitCode::kNoMemory, "not enough memory");
  }
  const size_t capacity = free >= kRoomyFree ? kBufferCapacity : static_cast<size_t>(free - kBelowBuffer);
  if (fileLength > capacity) {
    // Records are addressed by 16-bit offsets; a longer file is not ours.
    db.DatabaseFile.Unlock();
    ReportCorruptDatabase(db);
  }
  if (db.RecordBuffer.capacity() < capacity) {
    // A page fault for each page that the zeros then reach costs more
    // than the zeros.
    db.RecordBuffer = std::vector<uint8_t>();
    db.RecordBuffer.reserve(capacity);
    dos::MakeResident(db.RecordBuffer.data(), capacity);
  }
  db.RecordBuffer.assign(capacity, 0);
  size_t done = 0;
  if (uint16_t error = ReadFromStart(db, fileLength, done)) FailReading(db, error);
  db.UsedSize = static_cast<uint16_t>(done);
  db.LoadedVersion = db.DatabaseFile.ReadVersion();
  db.BufferFromFile = true;
  NoteFileBytes(db, done);
  db.DatabaseFile.Unlock();
  if (!historyStart) {
    if (!RecordsFitTheData(db)) ReportCorruptDatabase(db);
    return;
  }
  // A sound chain steps over every record as the check would: only the
  // first one is left to see.
  *historyStart = SoundHistoryStart(db);
  if (*historyStart != kBrokenChain ? !RootFirst(db) : !RecordsFitTheData(db)) ReportCorruptDatabase(db);
}

void LoadDatabaseForScan(DirDatabase& db, bool readFile) {
  db.RecordBuffer.assign(kBufferCapacity, 0);
  db.UsedSize = 0;
  db.BufferFromFile = false;
  db.FileBytesSize = 0;
  db.ScanBaseDirectories = 0;
  if (!readFile) {
    // The walk sees the disk as it is now; a save by another run while it
    // goes on may hold changes the walk missed, so it must not be replaced.
    if (db.DatabaseFile.IsOpen()) {
      db.DatabaseFile.Lock(false);
      db.LoadedVersion = db.DatabaseFile.Version();
      db.ScanBaseDirectories = FileDirectoriesDigest(db);
      db.BufferFromFile = true;
      db.DatabaseFile.Unlock();
    }
    return;
  }
  db.DatabaseFile.Lock(false);
  size_t done = 0;
  if (ReadFromStart(db, kScanReadLimit, done) != dos::kOk) {
    db.DatabaseFile.Unlock();
    ReportAndExit(ExitCode::kCannotRead, "error reading KYP database");
  }
  db.UsedSize = static_cast<uint16_t>(done);
  db.LoadedVersion = db.DatabaseFile.Version();
  db.ScanBaseDirectories = DirectoriesDigest(std::span(db.RecordBuffer).first(done));
  db.BufferFromFile = true;
  NoteFileBytes(db, done);
  db.DatabaseFile.Unlock();
}

// The whole buffer is written whatever the offset: the file then equals
// the buffer even when an earlier save of this run was dropped, and a buffer
// built anew by a scan needs nothing else.
void SaveDatabaseFrom(DirDatabase& db, uint16_t /*offset*/) { Write(db, false); }

void SaveHeldChanges(DirDatabase& db) {
  if (db.SaveHeld) Write(db, false);
}

void SaveHeldChangesAtEnd(DirDatabase& db) {
  if (db.SaveHeld) Write(db, true);
}

}  // namespace kyp
