#include "kyp/scanning/tree_scan.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "kyp/base/scoped_override.h"
#include "kyp/database/edits.h"
#include "kyp/database/own_files.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/dircmds/directory_command.h"
#include "kyp/scanning/progress_line.h"
#include "kyp/scanning/skip_names.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {

constexpr uint8_t kAllEntries = 0x3F;
// Only directories are recorded: the files' names need not be worked out.
constexpr uint8_t kSubdirectories = kAllEntries | dos::kOnlyDirectories;

void AppendRecord(DirDatabase& db, uint16_t offset, std::string_view name, uint8_t namePos, uint16_t parent) {
  db.SetNamePosAt(offset, namePos);
  db.SetParentAt(offset, parent);
  db.WriteName(offset, name);
}

// The subdirectory names of the levels being scanned, deepest level last:
// each level appends its own and drops them when it is done, so a scan
// keeps one buffer for all names.  Offsets, not views: the bytes move as
// deeper levels append.
struct NameRef {
  uint32_t at;
  uint8_t size;
  bool skip;  // a KYP_SKIP name: recorded, not entered
};
struct NameStack {
  std::string bytes;
  std::vector<NameRef> refs;
  std::string_view Name(size_t k) const { return std::string_view(bytes).substr(refs[k].at, refs[k].size); }
};

// One name stack, search and pattern buffer for the whole scan: a level
// lists its names before any level below it starts.
struct ScanBuffers {
  NameStack names;
  dos::DirSearch search;
  std::string pattern;
  // Where the roots of drives with a database of their own lie: their
  // directories are theirs, so a scan records the root but does not enter it.
  std::vector<std::string> ownRoots;
};

std::vector<std::string> OwnDriveRoots() {
  std::vector<std::string> roots;
  for (int d = 0; d < 26; ++d) {
    if (!dos::HasOwnDatabase(d)) continue;
    if (std::string at = Lower(dos::OwnDriveMountPath(d)); !at.empty()) roots.push_back(std::move(at));
  }
  return roots;
}

bool IsOwnDriveRoot(const ScanBuffers& buffers, std::string_view path, std::string_view name) {
  for (const std::string& root : buffers.ownRoots) {
    if (root.size() == path.size() + 1 + name.size() && root.starts_with(path) &&
        root[path.size()] == '\\' && root.ends_with(name))
      return true;
  }
  return false;
}

// Appends the subdirectory names of one level, ascending byte-wise (a name
// that is a prefix of another sorts first); the refs from the returned index
// on are that level's.
size_t ListSubdirectories(std::string_view path, ScanBuffers& buffers) {
  NameStack& stack = buffers.names;
  const size_t first = stack.refs.size();
  dos::DirSearch& search = buffers.search;
  std::string& pattern = buffers.pattern;
  pattern = path;
  pattern += run.settings.ScanMask.Text();
  const std::vector<std::string>& skip = SkipNames();
  dos::FindData entry;
  for (uint16_t e = search.First(pattern, kSubdirectories, entry); e == dos::kOk;
       e = search.Next(entry)) {
    if (entry.name.empty() || entry.name[0] == '.') continue;
    if ((entry.attr & dos::kDirectory) == 0) continue;
    const size_t at = stack.bytes.size();
    stack.bytes.append(entry.name, 0, kNameCapacity);
    const std::span<char> name(stack.bytes.data() + at, stack.bytes.size() - at);
    for (char& c : name) c = LowerLetter(c);
    // The long name too: an alias ("mypackage.~3f") has lost the tail that
    // "*.egg-info" names.  Only an alias holds a "~" the long name lacks.
    const std::string_view dosName(name.data(), name.size());
    const bool skipped = !skip.empty() &&
                         (MatchesSkipName(skip, dosName) ||
                          (dosName.find('~') != std::string_view::npos &&
                           MatchesSkipName(skip, Lower(search.LongName()))));
    stack.refs.push_back({static_cast<uint32_t>(at), static_cast<uint8_t>(name.size()),
                          skipped || IsOwnDriveRoot(buffers, path, dosName)});
  }
  // std::string_view compares its bytes as unsigned char.
  std::sort(stack.refs.begin() + static_cast<std::ptrdiff_t>(first), stack.refs.end(),
            [&](const NameRef& x, const NameRef& y) {
              return std::string_view(stack.bytes).substr(x.at, x.size) <
                     std::string_view(stack.bytes).substr(y.at, y.size);
            });
  return first;
}

// The records of a subtree, and of those the ones a full buffer left out.
struct Tally {
  uint32_t bytes = 0;
  uint32_t cutBytes = 0;
  uint32_t cutDirs = 0;
};

// Names whose subtrees a KYP_SKIP entry would leave out, with the bytes
// that saves; only the outermost of nested equal names counts.
using SkipSavings = std::unordered_map<std::string, uint32_t>;

// An ancestor named name, by the path of its descendant (the last
// component is the descendant's own).
bool AncestorNamed(std::string_view path, std::string_view name) {
  const size_t own = path.rfind('\\');
  if (own == std::string_view::npos) return false;
  for (size_t at = path.find(name); at != std::string_view::npos && at + name.size() <= own;
       at = path.find(name, at + 1)) {
    if (at > 0 && path[at - 1] == '\\' && path[at + name.size()] == '\\') return true;
  }
  return false;
}

void CountSaving(SkipSavings& savings, std::string_view path, const std::string& name, uint32_t below) {
  if (below == 0 || name.find(';') != std::string::npos || AncestorNamed(path, name)) return;
  savings[name] += below;
}

struct Measuring {
  ScanOverflow* overflow = nullptr;  // none: a full buffer stops the walk
  SkipSavings savings;
  int depth = 0;  // of the level being scanned; 0 for the start
  // Recording a drive's records again in place of the additions of a
  // rescan: shown as the rescan shows its directories, and not counted.
  bool rebuilding = false;
};

// One level of the scan; path holds its path, and the levels below build
// theirs in the same buffer.  place: where the database holds path
// (AddMode), so that the lookups of its subdirectories go on from there.
Tally ScanLevel(DirDatabase& db, std::string_view name, std::string& path, uint8_t namePos, uint16_t parent,
                ScanMode mode, bool recursive, bool showProgress, ScanBuffers& buffers,
                Measuring& measuring, const LookupPlace& place, bool enter = true) {
  Tally tally;
  // A directory deeper than a DOS path reaches could be neither recorded
  // (NamePos is one byte) nor entered: the scan does not meet it.
  if (path.size() > kPathCapacity) return tally;
  // Each directory is read once on the way down: what was read stands.
  const dos::TrustedListings trusted;
  const std::string ownName = CutToCapacity(name, kNameCapacity);
  uint16_t ownOffset = db.UsedSize;
  ScanOverflow* const overflow = measuring.overflow;
  bool recorded = false;
  const uint32_t size = kRecordHeaderSize + static_cast<uint32_t>(ownName.size());

  if (mode == ScanMode::kRecord) {
    if (!measuring.rebuilding) ++run.ScanCount;
    if (!measuring.rebuilding && ProgressShown()) {
      ShowProgressText(run.ProgressColumn,
                       "  [" + std::to_string(run.ScanCount) + "]  " + path);
    }
    tally.bytes = size;
    if (!db.DatabaseFull &&
        (db.UsedSize + size > DirectoryRoom() || db.UsedSize + size > db.RecordBuffer.size())) {
      db.DatabaseFull = true;
      db.FullScanDrive = path.empty() ? ' ' : path[0];
      if (!overflow) return tally;
      overflow->firstUnfitted = path;
    }
    if (db.DatabaseFull) {
      tally.cutBytes = size;
      tally.cutDirs = 1;
    } else {
      AppendRecord(db, ownOffset, ownName, namePos, parent);
      db.UsedSize = static_cast<uint16_t>(db.UsedSize + size);
      recorded = true;
    }
  } else {
    if (!path.empty() && path.back() == '\\') path.pop_back();
  }

  NameStack& stack = buffers.names;
  const size_t first = stack.refs.size(), bytesStart = stack.bytes.size();
  if (enter) ListSubdirectories(path, buffers);
  const size_t last = stack.refs.size();

  const uint8_t childNamePos = static_cast<uint8_t>(namePos + ownName.size() + 1);
  const size_t base = path.size();
  ++measuring.depth;
  for (size_t k = first; k < last; ++k) {
    path.resize(base);
    path += '\\';
    path += stack.Name(k);
    if (path.size() > kPathCapacity) continue;
    // Records are added only below the directory met: its place holds
    // while its subtree is scanned.
    LookupPlace childPlace;
    if ((mode != ScanMode::kRecord || measuring.rebuilding) && showProgress && ProgressShown())
      ShowProgressText(10, path);
    if (mode != ScanMode::kRecord) {
      // Adding below a known directory changes the database only.
      if (AddScannedDirectory(db, path, place, childPlace) && mode == ScanMode::kAdd)
        SaveDatabaseFrom(db, db.LastTouched);
    }
    if (recursive && (!db.DatabaseFull || overflow)) {
      const Tally below = ScanLevel(db, stack.Name(k), path, childNamePos, ownOffset, mode, recursive,
                                    showProgress, buffers, measuring, childPlace, !stack.refs[k].skip);
      tally.bytes += below.bytes;
      tally.cutBytes += below.cutBytes;
      tally.cutDirs += below.cutDirs;
    }
  }
  --measuring.depth;
  path.resize(base);
  stack.refs.resize(first);
  stack.bytes.resize(bytesStart);

  if (overflow && tally.cutBytes > 0 && measuring.depth > 0) {
    if (measuring.depth == 1)
      overflow->largest.push_back({path, tally.cutDirs, tally.cutBytes, tally.bytes});
    // The records' part of a recorded directory is counted from the buffer.
    CountSaving(measuring.savings, path, ownName, tally.cutBytes - (recorded ? 0 : size));
  }
  return tally;
}

// The savings of the records a full scan did write, from the drive's block
// in the buffer: pre-order, so a stack of the open ancestors adds each
// subtree up when it closes.
void CountRecordedSavings(const DirDatabase& db, uint32_t from, SkipSavings& savings) {
  struct Open {
    uint16_t offset;
    uint32_t below;
  };
  std::vector<Open> open;
  std::string path;
  auto close = [&] {
    const Open done = open.back();
    open.pop_back();
    if (!open.empty()) {
      open.back().below += done.below + db.RecordSizeAt(done.offset);
      CountSaving(savings, path, db.NameAt(done.offset), done.below);
    }
    path.resize(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\'));
  };
  for (uint32_t p = from; p < db.UsedSize; p = db.NextRecord(p)) {
    const uint16_t r = static_cast<uint16_t>(p);
    while (!open.empty() && open.back().offset != db.ParentAt(r)) close();
    if (!open.empty()) path += '\\';
    path += db.NameViewAt(r);
    open.push_back({r, 0});
  }
  while (!open.empty()) close();
}

void ReportOverflow(const DirDatabase& db, const Tally& whole, uint32_t startUsed, Measuring& measuring) {
  ScanOverflow& overflow = *measuring.overflow;
  CountRecordedSavings(db, startUsed, measuring.savings);
  overflow.neededBytes = startUsed + whole.bytes;
  for (const auto& [skipName, bytes] : measuring.savings) {
    if (bytes > overflow.skipBytes || (bytes == overflow.skipBytes && skipName < overflow.skipName)) {
      overflow.skipName = skipName;
      overflow.skipBytes = bytes;
    }
  }
  auto& largest = overflow.largest;
  std::stable_sort(largest.begin(), largest.end(),
                   [](const CutSubtree& a, const CutSubtree& b) { return a.bytes > b.bytes; });
  if (largest.size() > 3) largest.resize(3);
}

// The records of the subtree a rebuild recorded after the drive's root, put
// in the database after its root record: what the additions of a rescan
// would have put there one by one.
void InsertBlock(DirDatabase& db, const DirDatabase& built, uint32_t at) {
  const uint32_t added = built.UsedSize - at;
  const uint32_t used = db.UsedBytes();
  db.MoveBytes(at, at + added, used - at);
  std::copy_n(built.RecordBuffer.begin() + at, added, db.RecordBuffer.begin() + at);
  db.UsedSize = static_cast<uint16_t>(used + added);
  for (uint32_t p = at + added; p < db.UsedSize; p = db.NextRecord(p)) {
    const uint16_t up = db.ParentAt(static_cast<uint16_t>(p));
    if (up != kNone && up >= at) db.SetParentAt(p, static_cast<uint16_t>(up + added));
  }
  // The last addition is the last directory of the walk.
  uint32_t last = at;
  for (uint32_t p = at; p < at + added; p = db.NextRecord(p)) last = p;
  db.LastTouched = static_cast<uint16_t>(last);
}

}  // namespace

bool ProgressShown() { return video::HaveTerminal(); }

bool RebuildDriveBlock(DirDatabase& db, std::string_view root) {
  if (root.size() != 3 || root[1] != ':' || root[2] != '\\') return false;
  const std::string_view rootName = root.substr(0, 2);
  // Each addition would go to this database under the path the walk gives it.
  const int drive = DriveIndex(root[0]);
  if (drive < 0 || ExpandPathWithTrueNames(root) != root || &HolderOf(db, root[0]) != &db ||
      !dos::OwnDrivesStayApart(drive))
    return false;
  std::string key(root);
  const LookupResult r = [&db, &key] {
    const ScopedOverride keep(run.CurrentDirKey);
    return LookupPath(db, key);
  }();
  if (r.missing != 0 || r.found == kNone || !db.IsDriveRoot(r.found) || db.NameViewAt(r.found) != rootName)
    return false;
  const uint16_t self = r.found;
  const uint32_t blockStart = db.NextRecord(self);
  const uint32_t historyStart = FindHistoryStart(db);
  // Records left below the root would take additions of the same names.
  if (blockStart < historyStart && db.ParentAt(static_cast<uint16_t>(blockStart)) == self) return false;

  // The records as a scan of the drive writes them, from the root's place on.
  DirDatabase built;
  built.RecordBuffer = db.RecordBuffer;
  built.UsedSize = self;
  std::string path(rootName);
  ScanBuffers buffers;
  buffers.ownRoots = OwnDriveRoots();
  Measuring measuring;
  measuring.rebuilding = true;
  ScanLevel(built, rootName, path, 1, kNone, ScanMode::kRecord, true, true, buffers, measuring, LookupPlace{});
  // Where not every addition would have fitted, they are made one by one.
  if (built.DatabaseFull || built.UsedSize < blockStart ||
      !std::equal(db.RecordBuffer.begin() + self, db.RecordBuffer.begin() + blockStart,
                  built.RecordBuffer.begin() + self) ||
      !DirectoriesCanGrow(db, built.UsedSize - blockStart, historyStart))
    return false;
  if (built.UsedSize == blockStart) return true;
  InsertBlock(db, built, blockStart);
  // The lookup of the first addition walked every directory record.
  NoteDriveRootsSeen(db);
  return true;
}

void TreeScan(DirDatabase& db, std::string_view name, std::string_view pathArg, uint8_t namePos,
              uint16_t parent, ScanMode mode, bool recursive, bool showProgress,
              ScanOverflow* overflow) {
  std::string path(pathArg);
  ScanBuffers buffers;
  buffers.ownRoots = OwnDriveRoots();
  Measuring measuring;
  if (mode == ScanMode::kRecord && !db.DatabaseFull) measuring.overflow = overflow;
  const uint32_t startUsed = db.UsedSize;
  const Tally whole =
      ScanLevel(db, name, path, namePos, parent, mode, recursive, showProgress, buffers, measuring, LookupPlace{});
  if (measuring.overflow && db.DatabaseFull) ReportOverflow(db, whole, startUsed, measuring);
}

}  // namespace kyp
