// Placeholder until this module is written.
#include "kyp/scanning/auto_scan.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void AutoScan() {}

}  // namespace kyp
