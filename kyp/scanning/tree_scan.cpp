#include "kyp/scanning/tree_scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kyp/database/buffer_bytes.h"
#include "kyp/database/path_utils.h"
#include "kyp/dircmds/directory_command.h"
#include "kyp/scanning/progress_line.h"
#include "kyp/state.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {

// DOS refuses longer directory paths.
constexpr size_t kDosPathLimit = 67;
constexpr uint8_t kAllEntries = 0x3F;
// Only directories are recorded: the files' names need not be worked out.
constexpr uint8_t kSubdirectories = kAllEntries | dos::kOnlyDirectories;

void AppendRecord(uint16_t offset, std::string_view name, uint8_t namePos, uint16_t parent) {
  SetByteAt(offset, namePos);
  SetParentAt(offset, parent);
  WriteName(offset, name);
}

// The subdirectory names of one level, ascending byte-wise; a name that is a
// prefix of another sorts first.
std::vector<std::string> ListSubdirectories(const std::string& path) {
  std::vector<std::string> names;
  dos::DirSearch search;
  dos::FindData entry;
  const std::string pattern = path + run.settings.ScanMask.Text();
  for (uint16_t e = search.First(pattern, kSubdirectories, entry); e == dos::kOk;
       e = search.Next(entry)) {
    if (entry.name.empty() || entry.name[0] == '.') continue;
    if ((entry.attr & dos::kDirectory) == 0) continue;
    std::string name = Cut(entry.name, kNameCapacity);
    LowerCase(name);
    // std::string compares its bytes as unsigned char.
    names.insert(std::lower_bound(names.begin(), names.end(), name), std::move(name));
  }
  return names;
}

}  // namespace

bool ProgressShown() { return video::HaveTerminal(); }

void TreeScan(std::string_view name, std::string_view pathArg, uint8_t namePos,
              uint16_t parent, ScanMode mode, bool recursive, bool showProgress) {
  // Each directory is read once on the way down: what was read stands.
  const dos::TrustedListings trusted;
  const uint8_t savedLocalMode = run.settings.LocalMode;
  const bool cutByDos = pathArg.size() > kDosPathLimit;
  std::string path = Cut(pathArg, kDosPathLimit);
  const std::string ownName = Cut(name, kNameCapacity);
  uint16_t ownOffset = run.UsedSize;

  if (mode == ScanMode::kRecord) {
    ++run.ScanCount;
    if (ProgressShown()) {
      ShowProgressText(run.ProgressColumn,
                       "  [" + std::to_string(run.ScanCount) + "]  " + path);
    }
    const size_t size = 4 + ownName.size();
    if (run.UsedSize + size > kScanLimit || run.UsedSize + size > run.RecordBuffer.size()) {
      run.DatabaseFull = true;
      return;
    }
    AppendRecord(ownOffset, ownName, namePos, parent);
    run.UsedSize = static_cast<uint16_t>(run.UsedSize + size);
  } else {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    run.settings.LocalMode = 1;
  }

  // A path DOS would have cut names some other directory: list nothing.
  std::vector<std::string> subdirs;
  if (!cutByDos) subdirs = ListSubdirectories(path);

  const uint8_t childNamePos = static_cast<uint8_t>(namePos + ownName.size() + 1);
  for (const std::string& sub : subdirs) {
    const std::string subPath = path + "\\" + sub;
    if (mode == ScanMode::kAdd) {
      if (showProgress && ProgressShown()) ShowProgressText(10, subPath);
      DirectoryCommand("md", subPath, "", true);
    }
    if (recursive && !run.DatabaseFull) {
      TreeScan(sub, subPath, childNamePos, ownOffset, mode, recursive, showProgress);
    }
  }

  run.settings.LocalMode = savedLocalMode;
}

}  // namespace kyp
