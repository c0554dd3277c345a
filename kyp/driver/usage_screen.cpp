// Placeholder until this module is written.
#include "kyp/driver/usage_screen.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void ShowUsage() { dos::Terminate(0); }

}  // namespace kyp
