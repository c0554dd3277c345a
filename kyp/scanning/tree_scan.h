// Depth-first walk of a directory tree on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kyp/database/dir_database.h"

namespace kyp {

// kRecord appends the records of a drive being scanned; kAdd records what
// the database lacks below a known directory, each addition saved at once;
// kRescan does the same below a directory whose subdirectories were just
// taken out, and the caller saves once at the end.
enum class ScanMode { kRecord, kAdd, kRescan };

// A directory below the drive's root whose subtree a full scan cut.
struct CutSubtree {
  std::string path;
  uint32_t directories = 0;  // not recorded
  uint32_t bytes = 0;        // their records
  uint32_t wholeBytes = 0;   // the records of the whole subtree, itself included
};

// What a RecordMode scan that filled the buffer left out.  The walk goes on
// over the rest of the drive without recording, to measure it.
struct ScanOverflow {
  std::string firstUnfitted;       // the first directory that did not fit
  std::vector<CutSubtree> largest;  // the biggest cut directories below the root, biggest first
  uint32_t neededBytes = 0;        // what the whole drive's records would have taken
  // The directory name whose subtrees, left unentered, save the most bytes.
  std::string skipName;
  uint32_t skipBytes = 0;
};

void TreeScan(DirDatabase& db, std::string_view name, std::string_view path, uint8_t namePos,
              uint16_t parent, ScanMode mode, bool recursive, bool showProgress,
              ScanOverflow* overflow = nullptr);

// After the records below a drive's root ("c:\\") were taken out: the
// records a kRescan scan from there would add, recorded as a scan of the
// drive records them and put in place at once.  False, with nothing
// changed, where the additions could differ from those records (the path of
// a directory taken for another drive's, a full database); the kRescan scan
// does it then.  The progress is shown as that scan shows it.
bool RebuildDriveBlock(DirDatabase& db, std::string_view root);

// Progress output goes to the screen only when there is a terminal.
bool ProgressShown();

}  // namespace kyp
