// Make, rename, remove and rescan the highlighted directory from the window.
#include "kyp/window/window_commands.h"

#include <string>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/dircmds/directory_command.h"
#include "kyp/scanning/tree_scan.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/window_keys.h"
#include "platform/screen.h"

namespace kyp {

namespace {

constexpr uint8_t kBlank = ' ';

// A drive root reads c:\ (three characters).
bool IsDriveRootPath(const std::string& path) { return path.size() == 3; }

}  // namespace

void MakeDirectoryCommand() {
  ClearCommandRow();
  run.settings.LocalMode = 0;
  std::string parent = run.CommandPath;
  if (IsDriveRootPath(parent)) parent.resize(2);
  video::Write("Create " + parent + "\\");
  const std::string name = ReadName(kNameCapacity);
  if (run.WindowKey == kEsc || name.empty()) {
    run.WindowKey = kBlank;
  } else {
    // The created path is a plain path, not one shown on an alias drive.
    const bool subtree = run.SubtreeMode;
    run.SubtreeMode = false;
    DirectoryCommand("md", parent + "\\" + name, "", true);
    run.SubtreeMode = subtree;
    run.WindowKey = 'n';
  }
  UseWindowColours();
}

void RenameCommand() {
  ClearCommandRow();
  run.settings.LocalMode = 0;
  video::Write("RENAME " + run.CommandPath + " into ");
  const std::string name = ReadName(kNameCapacity);
  if (run.WindowKey == kEsc || name.empty()) {
    run.WindowKey = kBlank;
  } else {
    DirectoryCommand("ren", run.CommandPath, name, true);
    run.WindowKey = 'n';
  }
  UseWindowColours();
}

void RemoveCommand() {
  ClearCommandRow();
  const uint8_t answer = AskKey("REMOVE " + run.CommandPath + " (L/N/Y) ", 'L');
  ClearCommandRow();
  video::Write(run.CommandPath);
  UseWindowColours();
  if (answer == kEsc) {
    run.WindowKey = kBlank;
    return;
  }
  // A failed removal has written its own marks by now.
  DirectoryCommand("rmdir", run.CommandPath, "", true);
  if (run.settings.LocalMode != 0) video::Write(" LOCALLY");
  video::Write(" REMOVED");
  run.WindowKey = 'r';
}

void RescanCommand() {
  ClearCommandRow();
  uint8_t answer = AskKey("Scan " + run.CommandPath + " recursively (Y/N) ", 'Y');
  ClearCommandRow();
  if (answer == 'Y' && IsDriveRootPath(run.CommandPath)) {
    answer = AskKey(std::string("Are you sure: KYP /ADD ") + UpperLetter(run.CommandPath[0]) +
                        " would be MUCH faster (Y/N)",
                    'Y');
    ClearCommandRow();
  }
  if (answer != kEsc) {
    video::Write("Scanning " + run.CommandPath);
    run.settings.LocalMode = 1;
    run.KeepSelf = true;
    // The subtree leaves the database and comes back as the disk has it;
    // the directory's own record stays.  One save at the end.
    DirectoryCommand("rd", run.CommandPath, "", true);
    TreeScan("", run.CommandPath, 0, 0, ScanMode::kAdd, answer == 'Y', true);
    SaveDatabaseFrom(0);
  }
  run.KeepSelf = false;
  run.WindowKey = 'n';
}

}  // namespace kyp
