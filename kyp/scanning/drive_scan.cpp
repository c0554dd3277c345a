// Placeholder until this module is written.
#include "kyp/scanning/drive_scan.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void ScanDrives(std::string_view) {}

}  // namespace kyp
