// Moved to platform/posix/ (small_file.h, write_all.h); kept until the
// files that still include it have moved there too.
#pragma once

#include "platform/posix/small_file.h"
#include "platform/posix/write_all.h"
