// The last lookup of a path, kept for the next lookup of the same path in
// the same buffer.
#pragma once

#include <string>

#include "kyp/database/dir_database.h"
#include "kyp/database/edits.h"

namespace kyp {

// Kept only when the walk found the path's drive root under the path's own
// letter: such a lookup gives the same answer while the buffer is unchanged,
// and what else it does, noting the drive roots it passed, the first one did
// already.  The holder forgets it before anything may edit the buffer.
class KnownLookup {
 public:
  // What LookupPath gives: the kept answer when it is for this file and path.
  LookupResult Find(const DirDatabase& db, std::string& path);
  void Forget() { db_ = nullptr; }

 private:
  const DirDatabase* db_ = nullptr;
  std::string path_;
  std::string leaf_;
  LookupResult result_;
};

}  // namespace kyp
