// Placeholder until this module is written.
#include "kyp/driver/driver.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

bool OpenDatabaseFile() { return false; }
void RunKyp() { dos::Terminate(0); }

}  // namespace kyp
