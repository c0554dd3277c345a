// Placeholder until this module is written.
#include "kyp-cfg/configurator.h"

#include "platform/dos.h"

namespace kypcfg {

void RunConfigurator() { dos::Terminate(0); }

}  // namespace kypcfg
