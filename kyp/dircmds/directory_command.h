// md, rd and ren on disk and in the database together.
#pragma once

#include <optional>
#include <string_view>

#include "kyp/database/dir_database.h"
#include "kyp/database/edits.h"

namespace kyp {

enum class DirectoryOperation { kCreate, kRemove, kRename };

// The operation a command word names ("md" or "mkdir", "rd" or "rmdir",
// "ren" or "rename"); none for any other word.
std::optional<DirectoryOperation> DirectoryOperationNamed(std::string_view word);

void DirectoryCommand(DirDatabase& db, DirectoryOperation op, std::string_view arg1, std::string_view arg2,
                      bool interactive);

// md and rd in the database alone, as LocalMode makes them, for the scans
// that add below a known directory; the caller saves.  False when the
// database did not change.
//
// md of a directory that a scan meets below `parent`, the place of the
// directory it came from: the lookup goes on from there, and `reached`
// becomes the directory's own place (no place when it is not in the
// database).
bool AddScannedDirectory(DirDatabase& db, std::string_view path, const LookupPlace& parent, LookupPlace& reached);
// Only the subdirectories go: the directory's own record stays.
bool RemoveSubdirectoryRecords(DirDatabase& db, std::string_view path);

}  // namespace kyp
