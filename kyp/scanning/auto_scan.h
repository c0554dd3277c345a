// Automatic addition of the start directory when the database lacks it.
#pragma once

#include "kyp/database/dir_database.h"
#include "kyp/database/known_lookup.h"

namespace kyp {

// False when it left the database as it was.  `start`, when given, makes
// the lookup of the start directory and keeps it.
bool AutoScan(DirDatabase& db, KnownLookup* start = nullptr);

}  // namespace kyp
