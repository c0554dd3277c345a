// The search: turn a fragment into candidates and change to the best one.
#pragma once

#include <cstdint>
#include <string_view>

#include "kyp/matching/search_pass.h"

namespace kyp {

void ChangeToBestMatch();

// The pieces of ChangeToBestMatch, in the order it runs them.
void PrepareSearch(PassState& pass);
// One pass and its decision; returns the chosen MatchList index, or 0.
uint16_t SearchPass(PassState& pass);
// Changes to (or hands the caller) the chosen entry; count 0 ends with 3.
void FinishSearch(uint16_t chosen);

// After a direct change to path (its expanded DOS path): the history takes
// the directory left and path, as a search that chose it would, when the
// database records them.
void RecordDirectChange(std::string_view path);

// Completion: the directories the first parameter finds, one path a line on
// standard output, after shrinking where that is on.  Changes nothing: no
// automatic addition, no history, no window.
void ListBestMatches();

// The selection window as the search opens it; tests replace it.
extern void (*SelectionWindowHook)(uint16_t& count);

}  // namespace kyp
