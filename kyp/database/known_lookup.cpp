/*
 * Answers a repeated path lookup from memory and passes others on to LookupPath.
 */
#include "kyp/database/known_lookup.h"

#include <utility>

#include "kyp/base/limits.h"

namespace kyp {

LookupResult KnownLookup::Find(const DirDatabase& db, std::string& path) {
  if (db_ == &db && path == path_) {
    path = leaf_;
    return result_;
  }
  db_ = nullptr;
  // LookupPath replaces path with its leaf, so the key is copied first.
  std::string asked = path;
  const LookupResult r = LookupPath(db, path);
  if (r.found != kNone && !r.otherLetter) {
    db_ = &db;
    path_ = std::move(asked);
    leaf_ = path;
    result_ = r;
  }
  return r;
}

}  // namespace kyp
