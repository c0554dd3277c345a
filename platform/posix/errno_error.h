// The HostError of an errno value: for the files of this folder only.
#pragma once

#include "platform/posix/host_error.h"

namespace dos::host {

HostError HostErrorOf(int err);
HostError LastHostError();  // of errno as it stands

}  // namespace dos::host
