// One pass of the search over the record buffer: the walks that build
// run.MatchList and run.DriveGroups, the name comparison and the subtree test.
#pragma once

#include <cstdint>
#include <string_view>

#include "kyp/database/dir_database.h"
#include "kyp/database/edits.h"
#include "kyp/database/known_lookup.h"
#include "kyp/window/search_query.h"
#include "kyp/window/window_keys.h"

namespace kyp {

// Working length that ends the passes.
inline constexpr uint8_t kStopSearch = 255;

// State that carries from pass to pass within one search.
struct PassState {
  SearchQuery query;             // what the passes look for
  WindowOutcome window = WindowOutcome::kContinue;  // how the window was last left
  uint8_t fragmentLength = 0;    // working length of SearchString
  bool firstWindow = true;       // no window has been shown yet
  bool checkCurrentDir = true;   // the directory being left is still to record
  bool driveSearched = true;     // some drive's records were accepted
  uint8_t shrink = 0;            // ShrinkSearch as it acts in this run
  bool chainChecked = false;     // the buffer is as CheckRecordChain passed it
  // HistoryStart as the last chain check met it, while nothing but the
  // history has changed since; kNotWalked otherwise.
  uint32_t historyStart = kNotWalked;
  // PrepareSearch's lookup of the start directory, for the first pass: kept
  // only when nothing edited the buffer after it.
  KnownLookup start;
};

// The fragment (lower case, "?" = any character) against one name.  Without
// anywhere the fragment must start the name.  An empty fragment matches all.
bool NameMatches(std::string_view fragment, std::string_view name, bool anywhere);

// In SubtreeMode: the directory lies at or behind SubtreeMinOffset and its
// plain path contains SubtreeRoot.
bool PassesSubtreeTest(const DirDatabase& db, const SearchQuery& query, uint16_t directory);

// Empties run.MatchList and keeps only the first DriveGroup node.
void ResetDriveGroups();
// Records where the entries of the drive run.CurrentRootName[0] begin.
void StartDriveGroup();

// Ends the run as corrupted unless every record lies inside UsedSize, every
// Parent names an earlier directory record and every history Target names a
// directory record.  Returns HistoryStart.
uint32_t CheckRecordChain(const DirDatabase& db);

// Every record of the usable drives is a candidate.
void ListingWalk(const DirDatabase& db);
// Candidates whose name matches SearchString, with subdirectory collection.
void SearchWalk(const DirDatabase& db, PassState& pass);

}  // namespace kyp
