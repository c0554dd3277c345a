// Placeholder until this module is written.
#include "kyp/database/history.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void UpdateHistory(uint16_t) {}

}  // namespace kyp
