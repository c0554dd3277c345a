#include "kyp/matching/best_match.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "kyp/base/change_directory.h"
#include "kyp/base/parameters.h"
#include "kyp/base/report.h"
#include "kyp/base/run_state.h"
#include "kyp/base/scoped_override.h"
#include "kyp/database/edits.h"
#include "kyp/database/history.h"
#include "kyp/database/own_files.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/matching/candidate_lines.h"
#include "kyp/matching/drive_alias.h"
#include "kyp/scanning/auto_scan.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/render_entry.h"
#include "kyp/window/selection_window.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace kyp {

WindowOutcome (*SelectionWindowHook)(DirDatabase& db, SearchQuery& query, uint16_t& count,
                                     WindowOutcome previous) = &SelectionWindow;

namespace {

constexpr size_t kHostStringCapacity = 65;

std::string FirstParameter() { return Parameter(run.CommandTail, 1); }

// The low eight bits of a decimal number, 0 for anything else.
uint8_t DecimalIndex(std::string_view text) {
  if (text.empty()) return 0;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value >= 0x80000000u) return 0;
  }
  return static_cast<uint8_t>(value & 0xFF);
}

uint16_t DirectoryOf(const DirDatabase& db, uint16_t entry) {
  return run.settings.HistoryMode != 0 ? db.ParentAt(entry) : entry;
}

// The one entry whose name is the fragment itself, or 0.
uint16_t ExactHit(const DirDatabase& db, const SearchQuery& query) {
  if (run.settings.ExactMatch == 0 || run.settings.SubdirMode != 0) return 0;
  uint16_t hits = 0;
  uint16_t hit = 0;
  for (uint16_t i = 1; i <= run.MatchCount() && hits < 2; ++i) {
    const DirDatabase& file = ItemDatabase(db, i);
    if (file.NameViewAt(DirectoryOf(file, run.MatchList[i])) == query.SearchString) {
      ++hits;
      hit = i;
    }
  }
  return hits == 1 ? hit : 0;
}

// The directory being left moves to the front of the history.  It is a
// directory record even in HistoryMode, and it was reached under the start
// drive's letter.  Its save waits for the chosen directory's, so that a jump
// replaces the file once; a window saves it before it waits for keys, and
// every end of the run saves it.
void RecordDirectoryLeft(DirDatabase& db, uint16_t directory, uint32_t historyStart = kNotWalked) {
  if (directory == kNone) return;
  UpdateHistory(db, directory, run.StartDir, HistorySave::kHeld, historyStart);
}

// A start directory reached through a symbolic link that the database
// knows only by its physical path: the history, "==" and the automatic
// addition work with that one.  StartDir keeps the path the user came by,
// so a run that stays hands that back.
void UsePhysicalStartWhenKnown(const DirDatabase& db, KnownLookup& start) {
  std::string key = run.CurrentDirKey;
  if (key.empty() || start.Find(db, key).missing == 0) return;
  const std::string physical = dos::PhysicalPath(run.CurrentDirKey);
  if (physical.empty()) return;
  std::string expanded = ExpandPath(physical);
  if (expanded == run.CurrentDirKey) return;
  key = expanded;
  // This lookup's answer is kept when the start becomes its path; the first
  // one's is not, as this one may have changed what a lookup notes.
  const LookupResult r = start.Find(db, key);
  if (r.found != kNone && r.missing == 0) {
    run.CurrentDirKey = expanded;
  } else {
    start.Forget();
  }
}

void TakeDrivePrefix(PassState& pass) {
  const char letter = LowerLetter(pass.query.SearchString[0]);
  const std::string current = std::string(1, letter) + ":.";
  pass.query.SearchDrive = static_cast<uint8_t>(letter);
  pass.driveSearched = false;
  pass.query.ReferenceDir = ExpandPath(current);
  pass.query.SearchString.erase(0, 2);
  if (!pass.query.SearchString.empty()) return;
  const uint8_t method = run.settings.DefaultCommandLine;
  if (method == run.settings.HistoryChar) {
    run.settings.HistoryMode = 1;
  } else if (method == ' ') {
    ReportDirectory(ExpandPath(current));
  } else {
    pass.query.SearchString = std::string(1, static_cast<char>(method));
  }
}

void ChooseSearchDrive(PassState& pass) {
  const uint8_t selection = run.settings.CurrentDriveSelection;
  const bool removableStart =
      !run.StartDir.empty() && DriveTypeCode(run.StartDir[0]) == DriveType::kRemovable;
  if ((selection == 2 && removableStart) || selection == 1) {
    pass.query.SearchDrive = static_cast<uint8_t>(run.StartDir.empty() ? '*' : run.StartDir[0]);
    pass.driveSearched = false;
  } else {
    pass.query.SearchDrive = '*';
  }
}

// An entry's path as the user sees it: on an alias drive, the alias
// drive's path; a root with its backslash.
std::string ShownPath(const DirDatabase& db, const SearchQuery& query, uint16_t entry) {
  std::string path = RenderEntry(db, query, entry, kPlainPath, 0);
  if (path.size() == 2 && path[1] == ':') path += '\\';
  return path;
}

// Fewer entries than a MatchList index can count, whatever the files hold:
// a file is walked only while all it could add fits.
constexpr size_t kMostPerFile = kBufferCapacity / kHistoryRecordSize;
constexpr size_t kMostEntries = 0xFFFF - 1;

// The main file first, then each own drive's file: one list in drive
// groups.  The history is the main file's alone.
void WalkFiles(const DirDatabase& db, PassState& pass) {
  const bool listing = pass.fragmentLength == 0 && pass.query.SearchDrive == '*';
  const auto walk = [&](const DirDatabase& file) {
    if (listing) {
      ListingWalk(file);
    } else {
      SearchWalk(file, pass);
    }
  };
  walk(db);
  if (run.settings.HistoryMode != 0) return;
  for (const DirDatabase* own : OwnFileList()) {
    if (run.MatchCount() + kMostPerFile > kMostEntries) break;
    walk(*own);
  }
}

// The record of an entry in the main file, which holds the history: a
// directory of an own drive's file is recorded there by its path.
uint16_t MainRecordOf(DirDatabase& db, uint16_t item, uint16_t entry) {
  const DirDatabase& file = ItemDatabase(db, item);
  if (&file == &db) return entry;
  return RecordPathIn(db, RecordPath(file, entry));
}

// The HistoryStart the last chain check met, while it holds: a lookup in
// the main file of a path from a drive's own file may add records to it.
uint32_t KnownHistoryStart(const PassState& pass) {
  return OwnFileList().empty() ? pass.historyStart : kNotWalked;
}

// The directory being left, found in the file that holds its drive.
LookupResult FindCurrentDirectory(DirDatabase& db, KnownLookup& start) {
  std::string key = run.CurrentDirKey;
  DirDatabase* own = OwnFileOf(LowerLetter(key[0]));
  if (own == nullptr) return start.Find(db, key);
  LookupResult r = start.Find(*own, key);
  if (r.missing == 0 && r.found != kNone) {
    r.found = RecordPathIn(db, RecordPath(*own, r.found));
    if (r.found == kNone) r.missing = 1;
  }
  return r;
}

}  // namespace

void PrepareSearch(DirDatabase& db, PassState& pass) {
  const uint32_t historyStart = CheckRecordChain(db);  // before AutoScan edits anything
  pass = PassState{};
  pass.shrink = run.settings.ShrinkSearch;
  run.settings.LocalMode = 1;
  pass.query.SubtreeRoot = " ";
  pass.query.SubtreeMode = false;
  UsePhysicalStartWhenKnown(db, pass.start);
  CheckOwnFileChains();
  const bool scanned = AutoScan(db, &pass.start);
  if (scanned) pass.start.Forget();

  // The twelve characters are the fragment's own: the drive, "*" and a
  // closing backslash come off first.
  pass.query.SearchString = FirstParameter();
  run.CurrentRootName = " ";
  if (!pass.query.SearchString.empty() &&
      (pass.query.SearchString.back() == '\\' || pass.query.SearchString.back() == '/')) {
    pass.query.SearchString.pop_back();
    run.settings.SubdirMode = run.settings.SubdirMode != 0 ? 0 : 1;
  }
  pass.query.ReferenceDir = run.StartDir;
  if (pass.query.SearchString.size() > 1 && pass.query.SearchString[1] == ':') {
    TakeDrivePrefix(pass);
  } else {
    ChooseSearchDrive(pass);
  }

  if (!pass.query.SearchString.empty() && pass.query.SearchString.back() == '*') {
    pass.query.SearchString.pop_back();
    run.settings.ExactMatch = 0;
  }
  pass.query.MatchAnywhere = !pass.query.SearchString.empty() && pass.query.SearchString[0] == '*';
  if (pass.query.MatchAnywhere) pass.query.SearchString.erase(0, 1);
  pass.query.SearchString = CutToCapacity(pass.query.SearchString, kNameCapacity);

  run.DriveGroups.assign(1, DriveGroupNode{});

  if (run.settings.HistoryMode != 0) {
    const bool twice = pass.query.SearchString.size() == 1 &&
                       static_cast<uint8_t>(pass.query.SearchString[0]) == run.settings.HistoryChar;
    pass.query.DirectIndex = twice ? 2 : DecimalIndex(pass.query.SearchString);
    if (pass.query.DirectIndex > 0) pass.query.SearchString.clear();
  }
  pass.fragmentLength = static_cast<uint8_t>(pass.query.SearchString.size());
  // Nothing here but AutoScan edits the buffer: the first pass need not
  // check the chain again when it did not.
  pass.chainChecked = !scanned;
  if (!scanned) pass.historyStart = historyStart;
}

uint16_t SearchPass(DirDatabase& db, PassState& pass) {
  if (!pass.chainChecked) pass.historyStart = CheckRecordChain(db);
  pass.chainChecked = false;
  if (pass.checkCurrentDir && run.settings.HistorySize > 0 && !run.CurrentDirKey.empty()) {
    const LookupResult current = FindCurrentDirectory(db, pass.start);
    run.MatchList.assign(1, 0);
    run.MatchList.push_back(current.found);
    if (current.missing == 0) RecordDirectoryLeft(db, current.found, KnownHistoryStart(pass));
    if (current.missing == 0 || pass.query.SubtreeMode) pass.checkCurrentDir = false;
  }
  pass.start.Forget();  // the history and the rest of the pass may edit the records
  if (pass.query.SearchDrive != '*') pass.driveSearched = false;
  ResetDriveGroups();
  WalkFiles(db, pass);

  const uint16_t count = run.MatchCount();
  uint16_t chosen = 0;
  if (count > 1 || (count == 1 && run.settings.WaitInWindow != 0 && !pass.firstWindow)) {
    pass.firstWindow = false;
    pass.shrink = 1;
    chosen = ExactHit(db, pass.query);
    if (chosen == 0 && pass.query.DirectIndex >= 1 && pass.query.DirectIndex <= count) {
      chosen = pass.query.DirectIndex;
      pass.query.DirectIndex = 0;
    }
    if (chosen == 0) {
      SaveHeldChanges(db);  // another run may save while the window waits
      uint16_t result = count;
      pass.window = SelectionWindowHook(db, pass.query, result, pass.window);
      pass.historyStart = kNotWalked;  // the window may have edited the records
      chosen = result <= count ? result : 0;
    }
    pass.query.SearchString = CutToCapacity(pass.query.SearchString, kNameCapacity);
    pass.fragmentLength = static_cast<uint8_t>(pass.query.SearchString.size());
  } else {
    const bool aliasFound = !pass.driveSearched && !pass.query.SubtreeMode && ResolveDriveAlias(db, pass);
    if (aliasFound) pass.historyStart = kNotWalked;  // its AutoScan may have added records
    if (pass.shrink > 0 || aliasFound) {
      pass.fragmentLength = static_cast<uint8_t>(pass.fragmentLength - 1);
      if (pass.shrink == 2) {
        pass.firstWindow = false;
        run.settings.WaitInWindow = 1;
      }
    } else {
      pass.fragmentLength = kStopSearch;
    }
    if (count == 1) chosen = 1;
  }

  run.settings.ExactMatch = 0;  // the first pass only
  if (pass.fragmentLength <= pass.query.SearchString.size()) pass.query.SearchString.resize(pass.fragmentLength);
  return chosen;
}

void FinishSearch(DirDatabase& db, const PassState& pass, uint16_t chosen) {
  if (run.settings.PopupTop != 0) ClosePopup();
  if (chosen == 0 || chosen > run.MatchCount()) {
    ReportAndExit(ExitCode::kNotFound, "directory not found: " + FirstParameter());
  }
  const uint16_t entry = run.MatchList[chosen];
  const std::string path = ShownPath(ItemDatabase(db, chosen), pass.query, entry);
  if (run.HostCall) {
    (void)dos::HostCallWrite(run.HostAddress, CutToCapacity(path, kHostStringCapacity));
  } else if (!ChangeDriveAndDirectory(path)) {
    const std::string shown = run.settings.UpperCaseDisplay != 0 ? Upper(path) : path;
    ReportAndExit(ExitCode::kNotFound, "unable to change to directory " + shown +
                         "\r\nrescan or remove directory information locally. kyp /? for help.");
  }
  if (run.settings.HistorySize > 0) {
    // A main file without room for the path keeps its history as it is.
    if (const uint16_t record = MainRecordOf(db, chosen, entry); record != kNone)
      UpdateHistory(db, record, path, HistorySave::kHeld, KnownHistoryStart(pass));
  }
  // The search is the end of the run: its one save may become durable
  // after the directory change, so that the change does not wait for the
  // disk.
  SaveHeldChangesAtEnd(db);
}

void ChangeToBestMatch(DirDatabase& db) {
  // No directory has a name that is not UTF-8; a shorter fragment would
  // find one all the same.
  if (dos::HoldsUndecodedBytes(FirstParameter()))
    ReportAndExit(ExitCode::kNotFound, "directory not found: " + FirstParameter());
  // Said before any window opens, so that it stays on the screen.
  if (run.StartDir.empty())
    dos::WriteStdout("KYP: " + std::string(kStartHasNoName) + "; not added to the database or the history\r\n");
  PassState pass;
  PrepareSearch(db, pass);
  uint16_t chosen = 0;
  do {
    chosen = SearchPass(db, pass);
  } while (chosen == 0 && (run.MatchCount() > 0 || pass.fragmentLength != kStopSearch));
  FinishSearch(db, pass, chosen);
}

void RecordDirectChange(DirDatabase& db, std::string_view path) {
  if (run.settings.HistorySize == 0) return;
  std::string key(path);
  const LookupResult target = LookupPath(db, key);
  if (target.found == kNone || target.missing != 0) return;
  if (std::string start = run.CurrentDirKey; !start.empty()) {
    const LookupResult left = LookupPath(db, start);
    if (left.found != kNone && left.missing == 0 && left.found != target.found) RecordDirectoryLeft(db, left.found);
  }
  UpdateHistory(db, target.found, path, HistorySave::kHeld);
  SaveHeldChangesAtEnd(db);
}

void ListBestMatches(DirDatabase& db) {
  if (dos::HoldsUndecodedBytes(FirstParameter())) return;
  run.settings.AutoScanMethod = 0;  // nothing is added to the database
  PassState pass;
  PrepareSearch(db, pass);
  pass.checkCurrentDir = false;  // nor is the directory left recorded
  for (;;) {
    if (pass.query.SearchDrive != '*') pass.driveSearched = false;
    ResetDriveGroups();
    WalkFiles(db, pass);
    if (run.MatchCount() > 0) break;
    const bool aliasFound = !pass.driveSearched && !pass.query.SubtreeMode && ResolveDriveAlias(db, pass);
    if ((pass.shrink == 0 && !aliasFound) || pass.fragmentLength == 0) return;
    pass.fragmentLength = static_cast<uint8_t>(pass.fragmentLength - 1);
    pass.query.SearchString.resize(std::min<size_t>(pass.fragmentLength, pass.query.SearchString.size()));
  }
  // What the search would take at once is the one answer.
  if (const uint16_t hit = ExactHit(db, pass.query); hit != 0) {
    const std::string path = ShownPath(ItemDatabase(db, hit), pass.query, run.MatchList[hit]);
    dos::WriteCandidates({&path, 1});
    return;
  }
  if (run.settings.HistoryMode == 0 && !pass.query.SubtreeMode && pass.query.DirectIndex == 0) {
    // Plain paths, thousands of them for a short fragment: built in place.
    CandidateLines lines(run.MatchCount());
    const std::span<const uint16_t> entries(run.MatchList);
    // Each walk notes its file for the entries it added: runs of them.
    const auto noted = [](size_t item) { return item < run.MatchFiles.size() ? run.MatchFiles[item] : nullptr; };
    for (size_t first = 1, next = 1; first < entries.size(); first = next) {
      while (next < entries.size() && noted(next) == noted(first)) ++next;
      lines.Add(ItemDatabase(db, static_cast<uint16_t>(first)), entries.subspan(first, next - first));
    }
    dos::WriteCandidates(lines.Text(), lines.Ends());
    return;
  }
  std::vector<std::string> paths;
  for (uint16_t i = 1; i <= run.MatchCount(); ++i) paths.push_back(ShownPath(ItemDatabase(db, i), pass.query, run.MatchList[i]));
  // A real run puts the directory it leaves in front of the history before
  // it lists it or counts "==" and "=3" in it; so does the list.
  if (run.settings.HistoryMode != 0 && run.settings.HistorySize > 0 && pass.fragmentLength == 0) {
    std::string key = run.CurrentDirKey;
    const LookupResult here = LookupPath(db, key);
    if (here.missing == 0) {
      const ScopedOverride directoryRecord(run.settings.HistoryMode, uint8_t{0});
      const std::string path = ShownPath(db, pass.query, here.found);
      std::erase(paths, path);
      paths.insert(paths.begin(), path);
    }
  }
  if (pass.query.DirectIndex >= 1 && pass.query.DirectIndex <= paths.size()) {
    paths = {paths[pass.query.DirectIndex - 1]};
  }
  dos::WriteCandidates(paths);
}

}  // namespace kyp
