// A pretend layer just above kyp/database whose one function, called by
// nothing, calls up into kyp/matching: its link check must refuse it.
#include "kyp/matching/best_match.h"

namespace kyp {

void CallsUpALayer(DirDatabase& db) { ChangeToBestMatch(db); }

}  // namespace kyp
