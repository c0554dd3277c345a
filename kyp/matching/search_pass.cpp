#include "kyp/matching/search_pass.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/own_files.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"

namespace kyp {

namespace {

bool DriveUsable(uint8_t letter) {
  return run.settings.IncludeInactiveDrives != 0 || DriveActive(static_cast<char>(letter));
}

uint8_t RootLetter() {
  return run.CurrentRootName.empty() ? ' ' : static_cast<uint8_t>(run.CurrentRootName[0]);
}

// A drive with a file of its own is searched there; the main file holds
// of it only what its history entries name.
bool HeldElsewhere(const DirDatabase& db, uint8_t letter) {
  if (!IsOwnDrive(static_cast<char>(letter))) return false;
  const DirDatabase* own = OwnFileOf(static_cast<char>(letter));
  return own != nullptr && own != &db;
}

// The entries a walk appended are in db.
void NoteFile(const DirDatabase& db) { run.MatchFiles.resize(run.MatchList.size(), &db); }

}  // namespace

bool NameMatches(std::string_view fragment, std::string_view name, bool anywhere) {
  const size_t n = fragment.size();
  const size_t length = name.size();
  if (n == 0) return true;
  if (n > length) return false;
  for (size_t shift = anywhere ? length - n : 0;; --shift) {
    bool same = true;
    for (size_t k = n; k-- > 0;) {
      if (fragment[k] != '?' && fragment[k] != name[k + shift]) {
        same = false;
        break;
      }
    }
    if (same) return true;
    if (shift == 0) return false;
  }
}

bool PassesSubtreeTest(const DirDatabase& db, const SearchQuery& query, uint16_t directory) {
  if (directory < query.SubtreeMinOffset) return false;
  const std::string path = RecordPath(db, directory);
  // c:\work itself and what lies below c:\work\, never c:\workshop.
  const std::string& root = query.SubtreeRoot;
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || root.empty() || root.back() == '\\' || path[root.size()] == '\\';
}

void ResetDriveGroups() {
  if (run.DriveGroups.empty()) run.DriveGroups.emplace_back();
  run.DriveGroups.resize(1);
  run.DriveGroups[0].first = 1;
  run.MatchList.assign(1, 0);
  run.MatchFiles.assign(1, nullptr);
}

void StartDriveGroup() {
  const uint8_t letter = RootLetter();
  const int index = DriveIndex(static_cast<char>(letter));
  if (index >= 0) run.DriveIdentityTable[index] = CutToCapacity(run.CurrentRootName, kDriveIdentityCapacity);
  const uint16_t first = static_cast<uint16_t>(run.MatchCount() + 1);
  if (run.DriveGroups.empty()) run.DriveGroups.emplace_back();
  // A drive that received no entries hands its node to the next drive.
  if (run.DriveGroups.back().first != first) run.DriveGroups.emplace_back();
  run.DriveGroups.back().letter = letter;
  run.DriveGroups.back().first = first;
}

uint32_t CheckRecordChain(const DirDatabase& db) {
  const uint32_t historyStart = SoundHistoryStart(db);
  if (historyStart == kBrokenChain) ReportCorruptDatabase(db);
  return historyStart;
}

void ListingWalk(const DirDatabase& db) {
  const bool historyMode = run.settings.HistoryMode != 0;
  bool usable = true;
  // Nothing in the walk changes the buffer: its bytes are read through
  // locals, with ByteAt's rule (0 beyond the buffer).
  const uint8_t* const b = db.RecordBuffer.data();
  const uint32_t size = static_cast<uint32_t>(db.RecordBuffer.size());
  const auto at = [b, size](uint32_t i) -> uint32_t { return i < size ? b[i] : 0u; };
  const uint32_t used = db.UsedSize;
  for (uint32_t p = 0; p < used; p += at(p + kNameLengthField) + kRecordHeaderSize) {
    const auto record = static_cast<uint16_t>(p);
    const bool history = at(p + kNamePosField) == 0;
    const bool root = (at(p + kParentField) | at(p + kParentField + 1u) << 8) == kNone;
    if ((!history && root) || (history && historyMode)) {
      const uint8_t before = RootLetter();
      run.CurrentRootName = history ? RecordPath(db, record) : db.NameAt(record);
      usable = DriveUsable(RootLetter()) && (history || !HeldElsewhere(db, RootLetter()));
      if (RootLetter() != before) StartDriveGroup();
    }
    if (usable && history == historyMode) run.MatchList.push_back(record);
  }
  NoteFile(db);
}

namespace {

// One walk of the search over the records, in buffer order.  Nothing in it
// changes the buffer: its bytes are read through locals, with ByteAt's rule
// (0 beyond the buffer), rather than through run again after every call.
struct Walk {
  const DirDatabase& db;
  PassState& pass;
  const bool historyMode = run.settings.HistoryMode != 0;
  const bool subdirMode = run.settings.SubdirMode != 0;
  const bool anywhere = pass.query.MatchAnywhere;
  const bool subtreeMode = pass.query.SubtreeMode;
  const std::string fragment = pass.query.SearchString.substr(0, pass.fragmentLength);
  const size_t n = fragment.size();
  const uint8_t* const b = db.RecordBuffer.data();
  const uint32_t size = static_cast<uint32_t>(db.RecordBuffer.size());
  // Without anywhere the fragment starts the name: a first character that
  // differs rules the name out before the whole comparison.
  const bool firstFixed = !anywhere && n > 0 && fragment[0] != '?';
  bool usable = true;
  bool groupOpen = false;  // the subtree of a match is being listed
  size_t groupFirst = 1;

  uint32_t At(uint32_t i) const { return i < size ? b[i] : 0u; }
  uint16_t ParentAt(uint32_t r) const {
    return static_cast<uint16_t>(At(r + kParentField) | At(r + kParentField + 1u) << 8);
  }

  // The name at p does not begin with the fragment (read only inside the
  // buffer): Matches is false for it.
  bool PrefixDiffers(uint32_t p) const {
    if (b[p + kNameLengthField] < n || b[p + kNameField] != static_cast<uint8_t>(fragment[0])) return true;
    if (p + kNameField + n > size) return false;  // left to Matches
    const uint8_t* name = b + p + kNameField;
    for (size_t k = 1; k < n; ++k)
      if (fragment[k] != '?' && static_cast<uint8_t>(fragment[k]) != name[k]) return true;
    return false;
  }

  // Outside HistoryMode most records are plain directories whose leading
  // letters already rule them out; with no group open such a record does
  // nothing, and the walk steps over it at once.  Returns the next record
  // that may matter.
  uint32_t SkipPlain(uint32_t p) const {
    const uint32_t used = db.UsedSize;
    while (p < used && p + kNameField < size && b[p + kNamePosField] != 0 &&
           (b[p + kParentField] != 0xFF || b[p + kParentField + 1] != 0xFF) && PrefixDiffers(p))
      p += kRecordHeaderSize + b[p + kNameLengthField];
    return p;
  }

  // A drive's root record, or in HistoryMode any history record, starts a
  // drive group: whether its records are searched at all.
  void StartGroup(uint16_t record, uint16_t directory, bool history, bool root) {
    const uint8_t before = RootLetter();
    groupOpen = false;
    run.CurrentRootName = history && historyMode && !root ? RecordPath(db, record) : db.NameAt(directory);
    const uint8_t letter = RootLetter();
    usable = pass.query.SearchDrive == '*' || letter == pass.query.SearchDrive ||
             (!pass.query.SubtreeRoot.empty() && letter == static_cast<uint8_t>(pass.query.SubtreeRoot[0]));
    if (usable) usable = DriveUsable(letter) && (history || !HeldElsewhere(db, letter));
    if (letter != before) StartDriveGroup();
    if (usable) pass.driveSearched = true;
  }

  // Whether the record's directory matches the fragment (and the subtree).
  bool Matches(uint16_t directory) const {
    const uint32_t length = At(directory + kNameLengthField);
    const uint32_t start = directory + kNameField;
    const std::string_view name =
        start > size ? std::string_view()
                     : std::string_view(reinterpret_cast<const char*>(b + start), std::min(length, size - start));
    return (!firstFixed || (!name.empty() && name[0] == fragment[0])) && NameMatches(fragment, name, anywhere) &&
           (!subtreeMode || PassesSubtreeTest(db, pass.query, directory));
  }

  // Tree pre-order: a match is followed by its whole subtree, which ends
  // at the first record whose parent is not in the group.
  void ContinueGroup(uint32_t p, uint16_t record) {
    const uint16_t parent = ParentAt(p);
    bool inGroup = false;
    for (size_t i = groupFirst; i < run.MatchList.size() && !inGroup; ++i) inGroup = run.MatchList[i] == parent;
    if (inGroup) {
      run.MatchList.push_back(record);
    } else {
      groupOpen = false;
    }
  }

  void Run() {
    const uint32_t used = db.UsedSize;
    const bool skipPlain = !historyMode && firstFixed;
    for (uint32_t p = 0; p < used;) {
      if (skipPlain && !groupOpen) {
        p = SkipPlain(p);
        if (p >= used) break;
      }
      const auto record = static_cast<uint16_t>(p);
      const bool history = At(p) == 0;
      // In HistoryMode a history record stands for its Target.
      const uint16_t directory = history && historyMode ? ParentAt(p) : record;
      const bool root = ParentAt(directory) == kNone;
      if (root || (history && historyMode)) StartGroup(record, directory, history, root);

      bool appended = false;
      const bool candidate =
          n <= At(directory + kNameLengthField) && (!root || n == 0) && usable && history == historyMode;
      if (candidate && Matches(directory)) {
        run.MatchList.push_back(record);
        appended = true;
        if (!groupOpen) groupFirst = run.MatchList.size() - 1;
        groupOpen = subdirMode;
      }
      if (groupOpen && !appended && !history) ContinueGroup(p, record);

      p = history ? p + kHistoryRecordSize : p + At(p + kNameLengthField) + kRecordHeaderSize;
    }
  }
};

}  // namespace

void SearchWalk(const DirDatabase& db, PassState& pass) {
  Walk{db, pass}.Run();
  NoteFile(db);
}

}  // namespace kyp
