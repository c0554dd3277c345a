// A searched drive without records of its own: find the place in the
// database that the drive letter stands for.
#pragma once

#include "kyp/matching/search_pass.h"

namespace kyp {

// Sets SubtreeMode and SubtreeRoot when SearchDrive is a substitute or a
// network view of a database drive.  Returns true when SubtreeRoot was found
// in the database (pass.fragmentLength is then raised by one so that the
// fragment is retried).
bool ResolveDriveAlias(DirDatabase& db, PassState& pass);

}  // namespace kyp
