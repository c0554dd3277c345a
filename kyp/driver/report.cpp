// Placeholder until this module is written.
#include "kyp/driver/report.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void ReportAndExit(uint8_t code, std::string_view) { dos::Terminate(code); }

}  // namespace kyp
