// The search: turn a fragment into candidates and change to the best one.
#pragma once

#include <cstdint>

#include "kyp/matching/search_pass.h"

namespace kyp {

void ChangeToBestMatch(DirDatabase& db);

// The pieces of ChangeToBestMatch, in the order it runs them.
void PrepareSearch(DirDatabase& db, PassState& pass);
// One pass and its decision; returns the chosen MatchList index, or 0.
uint16_t SearchPass(DirDatabase& db, PassState& pass);
// Changes to (or hands the caller) the chosen entry; count 0 ends with 3.
void FinishSearch(DirDatabase& db, uint16_t chosen);

// Completion: the directories the first parameter finds, one path a line on
// standard output, after shrinking where that is on.  Changes nothing: no
// automatic addition, no history, no window.
void ListBestMatches(DirDatabase& db);

// The selection window as the search opens it; tests replace it.
extern void (*SelectionWindowHook)(DirDatabase& db, uint16_t& count);

}  // namespace kyp
