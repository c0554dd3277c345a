// The search: turn a fragment into candidates and change to the best one.
#pragma once

#include <cstdint>
#include <string_view>

#include "kyp/matching/search_pass.h"

namespace kyp {

void ChangeToBestMatch(DirDatabase& db);

// The pieces of ChangeToBestMatch, in the order it runs them.
void PrepareSearch(DirDatabase& db, PassState& pass);
// One pass and its decision; returns the chosen MatchList index, or 0.
uint16_t SearchPass(DirDatabase& db, PassState& pass);
// Changes to (or hands the caller) the chosen entry; count 0 ends with 3.
void FinishSearch(DirDatabase& db, const PassState& pass, uint16_t chosen);

// After a direct change to path (its expanded DOS path): the history takes
// the directory left and path, as a search that chose it would, when the
// database records them.
void RecordDirectChange(DirDatabase& db, std::string_view path);

// Completion: the directories the first parameter finds, one a line on
// standard output (dos::WriteCandidates), after shrinking where that is on.
// Changes nothing: no automatic addition, no history, no window.
void ListBestMatches(DirDatabase& db);

// The selection window as the search opens it; tests replace it.
extern WindowOutcome (*SelectionWindowHook)(DirDatabase& db, SearchQuery& query, uint16_t& count,
                                            WindowOutcome previous);

}  // namespace kyp
