// Placeholder until this module is written.
#include "kyp/scanning/tree_scan.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void TreeScan(std::string_view, std::string_view, uint8_t, uint16_t, ScanMode, bool, bool) {}
bool ProgressShown() { return false; }

}  // namespace kyp
