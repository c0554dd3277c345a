#include "kyp/dircmds/directory_command.h"

#include <algorithm>
#include <string>

#include "kyp/base/change_directory.h"
#include "kyp/base/report.h"
#include "kyp/base/run_state.h"
#include "kyp/base/scoped_override.h"
#include "kyp/database/edits.h"
#include "kyp/database/own_files.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {

using Operation = DirectoryOperation;

constexpr int kFailurePauseMs = 1000;

// The mark of a failed command, at the cursor, for the window's command row;
// where the row has no room left (a deep path), over the end of the row, so
// that it never wraps into the list.
void Mark(std::string_view text) {
  if (!video::HaveTerminal()) return;
  // The last column stays free: a write there moves the cursor on.
  const int fits = video::WindowColumns() - static_cast<int>(text.size());
  if (video::WhereX() > fits) video::GotoXY(std::max(1, fits), video::WhereY());
  video::Write(text);
}

std::string ExpandWithTrueNames(std::string_view typed, bool resolve) {
  return resolve ? ExpandPathWithTrueNames(typed) : ExpandPath(typed);
}

// Directory part of a path, with its trailing separator (or the drive's
// colon), and the rest.  Either slash separates, as in DOS.
size_t NameStart(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// "foo/" and "foo\" name foo.
std::string WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
    path.remove_suffix(1);
  return std::string(path);
}

// A last component that names a directory to make or a new name, rather
// than a step ("." or "..").
bool IsNewName(std::string_view name) { return !name.empty() && name.find_first_not_of('.') != std::string_view::npos; }
std::string DirectoryPart(std::string_view path) {
  return std::string(path.substr(0, NameStart(path)));
}
std::string NamePart(std::string_view path) { return std::string(path.substr(NameStart(path))); }

// c:\work\ and c:\work name the same directory; c:\ stays a root.
std::string WithoutTrailingBackslash(std::string path) {
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

std::string ParentOf(const std::string& dir) {
  return dir.empty() || dir.back() == '\\' ? dir + ".." : dir + "\\..";
}

void FailRename(const std::string& target, const std::string& newPath, bool interactive) {
  if (!interactive) ReportAndExit(ExitCode::kCannotRename, "unable to rename directory " + target + " to " + newPath);
  Mark(" ** NOT renamed **");
  dos::Delay(kFailurePauseMs);
}

// A recorded directory whose new name would make a path below it longer
// than the database can hold is not renamed, on disk or in the database.
bool RenameRecordable(const DirDatabase& db, const std::string& target, const std::string& arg2, bool interactive) {
  std::string last = target;
  const LookupResult r = LookupPath(db, last);
  const size_t newLength = CutToCapacity(Lower(NamePart(arg2)), kNameCapacity).size();
  if (r.found == kNone || r.missing != 0 || db.IsDriveRoot(r.found) || RenameFits(db, r.found, newLength))
    return true;
  FailRename(target, DirectoryPart(target) + NamePart(arg2), interactive);
  return false;
}

// The disk steps: false when the command failed and has said so.

bool MakeOnDisk(std::string_view arg1, std::string& target, bool interactive) {
  // Made under the name as typed, whole and in its case; the database
  // then takes the DOS name the directory has.
  const std::string typed = NamePart(WithoutTrailingSeparators(arg1));
  const std::string made = IsNewName(typed) ? DirectoryPart(target) + typed : target;
  if (dos::MakeDirectory(made) != dos::kOk) {
    if (!interactive) ReportAndExit(ExitCode::kCannotCreate, "unable to create directory " + made);
    Mark(" ** NOT created **");
    dos::Delay(kFailurePauseMs);
    return false;
  }
  target = ExpandWithTrueNames(made, true);
  return true;
}

bool RemoveOnDisk(const std::string& target, bool interactive) {
  const uint16_t e = dos::RemoveDirectory(target);
  if (e != dos::kOk) {
    if (!interactive) ReportAndExit(ExitCode::kCannotRemove, "unable to remove directory " + target);
    if (video::HaveTerminal()) video::ClrEol();
    if (e == dos::kAccessDenied) {
      Mark(" [not empty]");
      dos::Delay(kFailurePauseMs);
    }
    Mark(" ** NOT **");
    return false;
  }
  run.StartDir = ExpandWithTrueNames(".", false);
  return true;
}

// arg2 becomes the DOS name the directory has under its new name, shown
// its new path.
bool RenameOnDisk(const DirDatabase& db, const std::string& target, std::string& shown, std::string& arg2,
                  bool interactive) {
  const std::string d = DirectoryPart(target);
  const std::string typed = WithoutTrailingSeparators(arg2);
  const std::string d2 = DirectoryPart(typed);
  const std::string newName = NamePart(typed);
  if (!d2.empty() && WithoutTrailingBackslash(ExpandWithTrueNames(d2, true)) != WithoutTrailingBackslash(d)) {
    ReportAndExit(ExitCode::kUnequalParents, "directories must have equal parents for rename");
  }
  const std::string newPath = d + newName;
  uint8_t attr = 0;
  if (dos::GetAttributes(target, attr) != dos::kOk || (attr & dos::kDirectory) == 0) {
    ReportAndExit(ExitCode::kNotADirectory, "not a directory: " + target);
  }
  if (!RenameRecordable(db, target, typed, interactive)) return false;
  if (!IsNewName(newName) ||
      (dos::Rename(target, newPath) != dos::kOk && dos::Rename(target, newName) != dos::kOk)) {
    FailRename(target, newPath, interactive);
    return false;
  }
  // Known from now on by its DOS name, an alias where it needs one.
  const std::string renamed = ExpandWithTrueNames(newPath, true);
  const std::string dosName = NamePart(renamed);
  if (shown == run.StartDir) {
    run.StartDir = DirectoryPart(run.StartDir) + dosName;
    run.CurrentDirKey = renamed;
  }
  shown = DirectoryPart(shown) + dosName;
  arg2 = dosName;
  return true;
}

bool DiskStep(const DirDatabase& db, Operation op, std::string_view arg1, std::string& target, std::string& shown,
              std::string& arg2, bool interactive) {
  if (shown == run.StartDir) ChangeDriveAndDirectory(ParentOf(run.StartDir));
  switch (op) {
    case Operation::kCreate: return MakeOnDisk(arg1, target, interactive);
    case Operation::kRemove: return RemoveOnDisk(target, interactive);
    case Operation::kRename: return RenameOnDisk(db, target, shown, arg2, interactive);
  }
  return false;
}

// A command whose words name nothing on disk fails as the command does,
// with the words as typed and the reason.
[[noreturn]] void Refuse(Operation op, std::string_view arg1, std::string_view arg2, std::string_view why) {
  const std::string words(arg1);
  switch (op) {
    case Operation::kCreate:
      ReportAndExit(ExitCode::kCannotCreate, "unable to create directory " + words + "; " + std::string(why));
    case Operation::kRemove:
      ReportAndExit(ExitCode::kCannotRemove, "unable to remove directory " + words + "; " + std::string(why));
    case Operation::kRename:
      break;
  }
  ReportAndExit(ExitCode::kCannotRename,
                "unable to rename directory " + words + " to " + std::string(arg2) + "; " + std::string(why));
}

// What a database too full for the change tells the user: the disk has
// it, the database does not.
[[noreturn]] void ReportNotRecorded(const std::string& what) {
  ReportAndExit(ExitCode::kDatabaseFull,
                "database full; " + what +
                    "\r\nto make room: leave big trees unentered (KYP_SKIP) or give them a drive with a "
                    "database of its own (,own in KYP_DRIVES), then kyp /rescan; man kyp tells how");
}

// keepSelf: a removal takes only the subdirectories.  from: where the
// lookup may go on from; reached, when given, becomes the place of the
// target's record when it is in the database afterwards.  False when the
// database did not change.
bool DatabaseStep(DirDatabase& db, Operation op, const std::string& target, const std::string& arg2,
                  bool interactive, bool keepSelf, const LookupPlace* from = nullptr,
                  LookupPlace* reached = nullptr) {
  std::string last = target;
  LookupPlace place;
  const LookupResult r = from ? LookupPathBelow(db, last, *from, place) : LookupPath(db, last);
  if (reached) reached->record = kNone;
  if (r.found == kNone) return false;
  const bool announce = !interactive;
  const bool localMode = run.settings.LocalMode != 0;
  bool changed = false;
  std::string unrecorded;  // the change that did not fit, as the message tells it
  switch (op) {
    case Operation::kRemove:
      if (r.missing == 0) {
        RemoveDirRecord(db, r.found, announce, keepSelf);
        changed = true;
      }
      break;
    case Operation::kCreate: {
      const std::string name = CutToCapacity(last, kNameCapacity);
      // A full buffer adds nothing, so there is nothing to save.
      if (r.missing == 1 && !name.empty()) {
        const uint32_t historyStart = r.historyStart != kNotWalked ? r.historyStart : FindHistoryStart(db);
        changed = AddDirRecord(db, r.found, name, announce, historyStart);
        const uint32_t size = static_cast<uint32_t>(name.size()) + kRecordHeaderSize;
        if (!changed && !DirectoriesCanGrow(db, size, historyStart))
          unrecorded = target + (localMode ? " not recorded" : " made but not recorded");
      }
      if (!reached || place.record != r.found) break;
      if (r.missing == 0) {
        *reached = place;
      } else if (changed && name == last) {
        // The new record is the one child of that name below its parent.
        *reached = place;
        reached->components.insert(reached->components.begin() + 1, last);
        reached->record = db.LastTouched;
        // Roots before it lie before where it was put.
        for (const auto& [at, letter] : place.rootsAfter)
          if (at < db.LastTouched) reached->roots.push_back(letter);
        reached->rootsAfter.clear();
      }
      break;
    }
    case Operation::kRename: {
      // The DOS name the directory has under its new name (see DiskStep);
      // in LocalMode the name typed, as the path expansion gives it.
      const std::string newPath = DirectoryPart(target) + NamePart(WithoutTrailingSeparators(arg2));
      const std::string name = CutToCapacity(NamePart(ExpandWithTrueNames(newPath, true)), kNameCapacity);
      // A drive root keeps its name.
      if (r.missing == 0 && !name.empty() && !db.IsDriveRoot(r.found)) {
        const size_t grows = name.size() > db.NameLengthAt(r.found) ? name.size() - db.NameLengthAt(r.found) : 0;
        if (DirectoriesCanGrow(db, static_cast<uint32_t>(grows))) {
          changed = RenameDirRecord(db, r.found, name);
        } else {
          // The old name names nothing now: it goes, with what lies below it.
          RemoveDirRecord(db, r.found, false, false);
          changed = true;
          unrecorded = target + (localMode ? "" : " renamed to " + newPath) +
                       ": the database no longer lists it or what lies below it";
        }
      }
      break;
    }
  }
  if (unrecorded.empty()) return changed;
  if (!interactive) {
    if (changed) SaveDatabaseFrom(db, db.LastTouched);
    ReportNotRecorded(unrecorded);
  }
  if (!localMode) {  // the additions of a scan go on without a word
    Mark(" ** database full: not recorded **");
    dos::Delay(kFailurePauseMs);
  }
  return changed;
}

// The directory a command changes, by its true name; a command whose words
// name nothing fails as the command.
std::string TargetOf(Operation op, const std::string& arg1, const std::string& arg2) {
  if (dos::HoldsUndecodedBytes(arg1) || (op == Operation::kRename && dos::HoldsUndecodedBytes(arg2)))
    Refuse(op, arg1, arg2, "the name is not UTF-8");
  std::string target = ExpandWithTrueNames(arg1, true);
  if (target.empty()) Refuse(op, arg1, arg2, kStartHasNoName);
  return target;
}

void RunCommand(DirDatabase& db, Operation op, std::string_view arg1Typed, std::string_view arg2Typed,
                bool interactive) {
  // Paths whole: one too long for DOS fails as the command, never as a
  // shorter path that names another directory.
  const std::string arg1(arg1Typed);
  std::string arg2(arg2Typed);
  std::string target = TargetOf(op, arg1, arg2);
  const bool localMode = run.settings.LocalMode != 0;
  // The path as shown serves the disk step and the way back only.
  std::string shown = localMode ? std::string() : ExpandWithTrueNames(arg1, false);

  // The file that holds the directory's drive: its own, or the main one.
  DirDatabase& holder = HolderOf(db, target[0]);

  if (localMode && op == Operation::kRename &&
      !RenameRecordable(holder, target, WithoutTrailingSeparators(arg2), interactive))
    return;
  if (!localMode && !DiskStep(holder, op, arg1, target, shown, arg2, interactive)) return;

  if (&holder != &db && op != Operation::kCreate) {
    // What the main file's history names of the drive follows, quietly.
    std::string last = target;
    const LookupResult r = LookupPath(db, last);
    const ScopedOverride quiet(run.settings.LocalMode, uint8_t{1});
    if (r.found != kNone && r.missing == 0 && DatabaseStep(db, op, target, arg2, true, false))
      SaveDatabaseFrom(db, db.LastTouched);
  }
  if (DatabaseStep(holder, op, target, arg2, interactive, false)) SaveDatabaseFrom(holder, holder.LastTouched);

  // A start without a name was never left.
  if (!localMode && !run.StartDir.empty() && !ChangeDriveAndDirectory(run.StartDir) && op == Operation::kRename &&
      !ChangeDriveAndDirectory(shown)) {
    // Neither the start directory nor the renamed one can be entered.
    FailUnchecked(dos::kPathNotFound);
  }
}

}  // namespace

std::optional<DirectoryOperation> DirectoryOperationNamed(std::string_view word) {
  if (word == "md" || word == "mkdir") return Operation::kCreate;
  if (word == "rd" || word == "rmdir") return Operation::kRemove;
  if (word == "ren" || word == "rename") return Operation::kRename;
  return std::nullopt;
}

void DirectoryCommand(DirDatabase& db, DirectoryOperation op, std::string_view arg1Typed, std::string_view arg2Typed,
                      bool interactive) {
  RunCommand(db, op, arg1Typed, arg2Typed, interactive);
}

bool AddScannedDirectory(DirDatabase& db, std::string_view path, const LookupPlace& parent, LookupPlace& reached) {
  reached.record = kNone;
  const Operation op = Operation::kCreate;
  const std::string target = TargetOf(op, std::string(path), "");
  // A place to go on from is one in the file that holds the drive.
  DirDatabase& holder = HolderOf(db, target[0]);
  if (&holder != &db) return DatabaseStep(holder, op, target, "", true, false);
  return DatabaseStep(db, op, target, "", true, false, &parent, &reached);
}

bool RemoveSubdirectoryRecords(DirDatabase& db, std::string_view path) {
  const Operation op = Operation::kRemove;
  const std::string target = TargetOf(op, std::string(path), "");
  return DatabaseStep(HolderOf(db, target[0]), op, target, "", true, true);
}

}  // namespace kyp
