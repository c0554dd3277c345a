// What the whole of one KYP run shares.  KYP runs once per command.  A
// database, a search's query and the window's outcome are values that the
// code passes along (kyp/database/dir_database.h, kyp/window/search_query.h);
// what is here is read across the layers, and each group names the files
// that write it.  Tests call ResetRunState() between cases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings_block.h"
#include "kyp/base/limits.h"
#include "platform/dos.h"

namespace kyp {

class DirDatabase;  // kyp/database/dir_database.h


// ScanCommand: the scan the command line asks for.  The driver goes by the
// numbers: even codes are quick scans, codes from kAdd read the database
// first, codes from kRescan take their drives from it.
enum class ScanCommandCode : uint8_t {
  kCreate = 1,         // "create", "scan"
  kQuickCreate = 2,    // "qcreate", "qscan"
  kAutoCreate = 3,     // a missing database on a removable drive
  kAdd = 5,            // "add"
  kQuickAdd = 6,       // "qadd"
  kRescan = 7,         // "recreate", "rescan"
  kQuickRescan = 8,    // "qrecreate", "qrescan"
  kNoScan = 255,
};
constexpr bool IsQuickScan(ScanCommandCode c) { return static_cast<uint8_t>(c) % 2 == 0; }
constexpr bool ReadsDatabaseFirst(ScanCommandCode c) {
  return c >= ScanCommandCode::kAdd && c <= ScanCommandCode::kQuickRescan;
}
constexpr bool TakesDatabaseDrives(ScanCommandCode c) {
  return c == ScanCommandCode::kRescan || c == ScanCommandCode::kQuickRescan;
}

struct DriveGroupNode {
  uint8_t letter = ' ';
  uint16_t first = 1;  // MatchList index of the drive's first entry
};

// The selection window as its last opening laid it out.
struct WindowGeometry {
  int listRows = 1;      // rows of entries inside the frame
  int frameTop = 2;      // screen row of the frame's top line
  int entryCount = 1;    // entries the window lists
  bool letters = false;  // menu letters shown beside the entries
  std::vector<uint16_t> drawnEntries;  // the list its last full drawing showed
};

struct RunState {
  // Settings block copy: loaded from the executable (run_state.cpp) and
  // changed by the options (driver/options.cpp, driver.cpp) and KYP_color
  // (screen/color_variable.cpp).  Then the search's switches for the run
  // (matching/best_match.cpp), what the window toggles and its frame
  // (window/selection_window.cpp, screen/text_screen.cpp) and the window
  // commands' LocalMode (window/window_commands.cpp, command_row.cpp).
  SettingsBlock settings;

  // Driver: written by driver/.  StartDir also by a directory command that
  // renames or removes it; CurrentDirKey, the key the start directory is
  // looked up by, also by the search (matching/), by LookupPath when it
  // follows a drive to the letter that names the same place, and by a
  // rename of the start directory.
  std::string CommandTail;
  // CommandTail as typed, with the same options cut out: md and ren make
  // names in the case the user typed.
  std::string TypedTail;
  std::string EnvironmentLine;
  std::string TargetDrive;
  ScanCommandCode ScanCommand = ScanCommandCode::kNoScan;
  std::string StartDir;
  std::string CurrentDirKey;
  uint8_t StartAttribute = 0x07;
  uint8_t ReverseColors = 0;
  bool HostCall = false;
  uint32_t HostAddress = 0;

  // What each drive letter stands for: set by the scans, the lookups and the
  // search passes as they meet the drives (kyp/database, scanning, matching).
  std::array<std::string, 26> DriveIdentityTable;

  // The candidates of the last search pass (matching/search_pass.cpp); the
  // window and the print command read them.
  std::string CurrentRootName = " ";
  // MatchList[0] is unused: entries are numbered from 1, as the window counts them.
  std::vector<uint16_t> MatchList = std::vector<uint16_t>(1, 0);
  // The database each entry's offset is in: the main file, or a drive's own.
  std::vector<const DirDatabase*> MatchFiles = std::vector<const DirDatabase*>(1, nullptr);
  // Circular list: node i is followed by node i + 1, the last by node 0.
  std::vector<DriveGroupNode> DriveGroups;

  // Scanning (scanning/).
  uint16_t ScanCount = 0;
  // KYP_SKIP: directory names a scan records but does not enter, read once
  // per run (scanning/skip_names.h).
  std::vector<std::string> SkipNames;
  bool SkipNamesRead = false;
  int ProgressColumn = 1;

  // Screen and window (screen/text_screen.cpp, window/).
  int ScreenRows = 25;
  std::vector<uint8_t> ScreenImage;
  uint16_t CurIndex = 1;
  int16_t CurLine = 1;
  std::string CommandPath;
  int EntryCursorX = 1;
  int EntryCursorY = 1;
  int FullScreenBottom = 25;
  uint16_t SavedCursorShape = 0x0607;
  WindowGeometry Window;

  uint16_t MatchCount() const { return static_cast<uint16_t>(MatchList.size() - 1); }
  uint8_t WindowColours() const;  // attribute of ForegroundColor on BackgroundColor
  uint8_t BarColours() const;     // the reverse pair
};

extern RunState run;

// Fresh state for a new run: shipped settings from the executable's block.
void ResetRunState();

// Fixed-capacity strings: cut to capacity.
std::string CutToCapacity(std::string_view s, size_t capacity);

}  // namespace kyp
