// Automatic addition of the start directory when the database lacks it.
#pragma once

#include "kyp/database/dir_database.h"

namespace kyp {

// False when it left the database as it was.
bool AutoScan(DirDatabase& db);

}  // namespace kyp
