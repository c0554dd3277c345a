// Make, rename, remove and rescan the highlighted directory from the window.
#include "kyp/window/window_commands.h"

#include <string>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/own_files.h"
#include "kyp/database/record_buffer.h"
#include "kyp/dircmds/directory_command.h"
#include "kyp/scanning/tree_scan.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/fit_text.h"
#include "kyp/window/window_keys.h"
#include "platform/screen.h"

namespace kyp {

namespace {

// A drive root reads c:\ (three characters).
bool IsDriveRootPath(const std::string& path) { return path.size() == 3; }

}  // namespace

WindowOutcome MakeDirectoryCommand(DirDatabase& db) {
  ClearCommandRow();
  run.settings.LocalMode = 0;
  std::string parent = run.CommandPath;
  if (IsDriveRootPath(parent)) parent.resize(2);
  // A deep path gives way in its middle; the field keeps its room.
  video::Write("Create " + RowPath(parent, 7 + 1 + kNameCapacity) + "\\");
  const std::optional<std::string> name = ReadName(kNameCapacity);
  WindowOutcome outcome = WindowOutcome::kContinue;
  if (name && !name->empty()) {
    DirectoryCommand(db, DirectoryOperation::kCreate, parent + "\\" + *name, "", true);
    outcome = WindowOutcome::kRedraw;
  }
  UseWindowColours();
  return outcome;
}

WindowOutcome RenameCommand(DirDatabase& db) {
  ClearCommandRow();
  run.settings.LocalMode = 0;
  video::Write("RENAME " + RowPath(run.CommandPath, 7 + 6 + kNameCapacity) + " into ");
  const std::optional<std::string> name = ReadName(kNameCapacity);
  WindowOutcome outcome = WindowOutcome::kContinue;
  if (name && !name->empty()) {
    DirectoryCommand(db, DirectoryOperation::kRename, run.CommandPath, *name, true);
    outcome = WindowOutcome::kRedraw;
  }
  UseWindowColours();
  return outcome;
}

WindowOutcome RemoveCommand(DirDatabase& db) {
  ClearCommandRow();
  const uint8_t answer = AskKey("REMOVE " + RowPath(run.CommandPath, 7 + 9) + " (L/N/Y) ", 'L');
  ClearCommandRow();
  // Room for " LOCALLY REMOVED", or " [not empty] ** NOT ** REMOVED".
  video::Write(RowPath(run.CommandPath, 29));
  UseWindowColours();
  if (answer == kEsc) return WindowOutcome::kContinue;
  // A failed removal has written its own marks by now.
  DirectoryCommand(db, DirectoryOperation::kRemove, run.CommandPath, "", true);
  if (run.settings.LocalMode != 0) video::Write(" LOCALLY");
  video::Write(" REMOVED");
  return WindowOutcome::kRemoved;
}

WindowOutcome RescanCommand(DirDatabase& db) {
  ClearCommandRow();
  uint8_t answer = AskKey("Scan " + RowPath(run.CommandPath, 5 + 19) + " recursively (Y/N) ", 'Y');
  ClearCommandRow();
  if (answer == 'Y' && IsDriveRootPath(run.CommandPath)) {
    answer = AskKey(std::string("Are you sure: kyp /add ") + LowerLetter(run.CommandPath[0]) +
                        " would be MUCH faster (Y/N)",
                    'Y');
    ClearCommandRow();
  }
  if (answer != kEsc) {
    video::Write("Scanning " + RowPath(run.CommandPath, 9));
    run.settings.LocalMode = 1;
    // The subtree leaves the database and comes back as the disk has it;
    // the directory's own record stays.  One save at the end.
      // The file that holds the directory's drive: its own, or this one.
      DirDatabase& holder = run.CommandPath.empty() ? db : HolderOf(db, run.CommandPath[0]);
      RemoveSubdirectoryRecords(holder, run.CommandPath);
      TreeScan(holder, "", run.CommandPath, 0, 0, ScanMode::kRescan, answer == 'Y', true);
      SaveDatabaseFrom(holder, 0);
  }
  return WindowOutcome::kRedraw;
}

}  // namespace kyp
