// md, rd and ren on disk and in the database together.
#pragma once

#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

void DirectoryCommand(DirDatabase& db, std::string_view command, std::string_view arg1,
                      std::string_view arg2, bool interactive);

}  // namespace kyp
