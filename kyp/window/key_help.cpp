// Placeholder until this module is written.
#include "kyp/window/key_help.h"

#include <cstdlib>

#include "kyp/state.h"

namespace kyp {

void ShowKeyHelp() {}

}  // namespace kyp
