#include "kyp/scanning/tree_scan.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"
#include "kyp/database/record_buffer.h"
#include "kyp/database/path_utils.h"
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
};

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
    stack.refs.push_back({static_cast<uint32_t>(at), static_cast<uint8_t>(name.size()), skipped});
  }
  // std::string_view compares its bytes as unsigned char.
  std::sort(stack.refs.begin() + static_cast<std::ptrdiff_t>(first), stack.refs.end(),
            [&](const NameRef& x, const NameRef& y) {
              return std::string_view(stack.bytes).substr(x.at, x.size) <
                     std::string_view(stack.bytes).substr(y.at, y.size);
            });
  return first;
}

// One level of the scan; path holds its path, and the levels below build
// theirs in the same buffer.
// place: where the database holds path (AddMode), so that the lookups of
// its subdirectories go on from there.
void ScanLevel(DirDatabase& db, std::string_view name, std::string& path, uint8_t namePos, uint16_t parent,
               ScanMode mode, bool recursive, bool showProgress, ScanBuffers& buffers,
               const LookupPlace& place, bool enter = true) {
  // A directory deeper than a DOS path reaches could be neither recorded
  // (NamePos is one byte) nor entered: the scan does not meet it.
  if (path.size() > kPathCapacity) return;
  // Each directory is read once on the way down: what was read stands.
  const dos::TrustedListings trusted;
  const std::string ownName = Cut(name, kNameCapacity);
  uint16_t ownOffset = db.UsedSize;

  if (mode == ScanMode::kRecord) {
    ++run.ScanCount;
    if (ProgressShown()) {
      ShowProgressText(run.ProgressColumn,
                       "  [" + std::to_string(run.ScanCount) + "]  " + path);
    }
    const size_t size = kRecordHeaderSize + ownName.size();
    if (db.UsedSize + size > kScanLimit || db.UsedSize + size > db.RecordBuffer.size()) {
      db.DatabaseFull = true;
      db.FullScanDrive = path.empty() ? ' ' : path[0];
      return;
    }
    AppendRecord(db, ownOffset, ownName, namePos, parent);
    db.UsedSize = static_cast<uint16_t>(db.UsedSize + size);
  } else {
    if (!path.empty() && path.back() == '\\') path.pop_back();
  }

  NameStack& stack = buffers.names;
  const size_t first = stack.refs.size(), bytesStart = stack.bytes.size();
  if (enter) ListSubdirectories(path, buffers);
  const size_t last = stack.refs.size();

  const uint8_t childNamePos = static_cast<uint8_t>(namePos + ownName.size() + 1);
  const size_t base = path.size();
  for (size_t k = first; k < last; ++k) {
    path.resize(base);
    path += '\\';
    path += stack.Name(k);
    if (path.size() > kPathCapacity) continue;
    // Records are added only below the directory met: its place holds
    // while its subtree is scanned.
    LookupPlace childPlace;
    if (mode != ScanMode::kRecord) {
      if (showProgress && ProgressShown()) ShowProgressText(10, path);
      // Adding below a known directory changes the database only.
      if (AddScannedDirectory(db, path, place, childPlace) && mode == ScanMode::kAdd)
        SaveDatabaseFrom(db, db.LastTouched);
    }
    if (recursive && !db.DatabaseFull) {
      ScanLevel(db, stack.Name(k), path, childNamePos, ownOffset, mode, recursive, showProgress,
                buffers, childPlace, !stack.refs[k].skip);
    }
  }
  path.resize(base);
  stack.refs.resize(first);
  stack.bytes.resize(bytesStart);
}

}  // namespace

bool ProgressShown() { return video::HaveTerminal(); }

void TreeScan(DirDatabase& db, std::string_view name, std::string_view pathArg, uint8_t namePos,
              uint16_t parent, ScanMode mode, bool recursive, bool showProgress) {
  std::string path(pathArg);
  ScanBuffers buffers;
  ScanLevel(db, name, path, namePos, parent, mode, recursive, showProgress, buffers, LookupPlace{});
}

}  // namespace kyp
