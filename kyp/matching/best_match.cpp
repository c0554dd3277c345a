// Placeholder until this module is written.
#include "kyp/matching/best_match.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void ChangeToBestMatch() {}

}  // namespace kyp
