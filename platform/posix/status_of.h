// The PathStatus of a stat record, for the files of this folder only.
#pragma once

#include <sys/stat.h>

#include "platform/posix/path_status.h"

namespace dos::host {

void StatusOf(const struct stat& st, PathStatus& status);

}  // namespace dos::host
