// md, rd and ren on disk and in the database together.
#pragma once

#include <string_view>

#include "kyp/database/dir_database.h"
#include "kyp/database/edits.h"

namespace kyp {

void DirectoryCommand(DirDatabase& db, std::string_view command, std::string_view arg1,
                      std::string_view arg2, bool interactive);
// What DirectoryCommand(db, "md", path, "", true) does, for a directory that a
// scan meets below `parent`, the place of the directory it came from: the
// lookup goes on from there, and `reached` becomes the directory's own place
// (no place when it is not in the database).
void AddScannedDirectory(DirDatabase& db, std::string_view path, const LookupPlace& parent, LookupPlace& reached);

}  // namespace kyp
