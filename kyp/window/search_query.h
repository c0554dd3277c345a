// What a search looks for.  The search sets it up; the selection window
// changes it when the user refines the search, and the next pass takes it
// from there.
#pragma once

#include <cstdint>
#include <string>

#include "kyp/base/limits.h"

namespace kyp {

struct SearchQuery {
  std::string SearchString;   // the normalised fragment, at most 12 characters
  uint8_t SearchDrive = '*';  // the one drive searched, or '*' for all
  bool MatchAnywhere = false; // the fragment may stand anywhere in a name
  uint8_t DirectIndex = 0;    // in HistoryMode: the entry typed after the HistoryChar
  bool SubtreeMode = false;   // candidates lie in the subtree of SubtreeRoot
  std::string SubtreeRoot = " ";
  uint16_t SubtreeMinOffset = kNone;  // offset of SubtreeRoot's record
  std::string ReferenceDir;   // the searched drive's current directory, highlighted first
};

}  // namespace kyp
