// The plain paths of many entries as one text, one a line: what the
// completion prints, built without walking every path up to its root.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyp/base/limits.h"
#include "kyp/database/dir_database.h"

namespace kyp {

class CandidateLines {
 public:
  // Room for that many lines; more only cost a copy.
  explicit CandidateLines(size_t lines);
  // Appends the plain path of each entry of db (AppendPlainPath's text, in
  // lower case), each followed by a line feed that is no part of it.
  void Add(const DirDatabase& db, std::span<const uint16_t> entries);

  // The paths with their line feeds; the ith ends at Ends()[i].
  std::string_view Text() const { return {text_.get(), size_}; }
  std::span<const size_t> Ends() const { return ends_; }

 private:
  // A directory of the last path, from its root down, with the length of
  // its own path, which the last line starts with.  A path of at most
  // kPathCapacity bytes has no more levels, each a backslash and a name.
  struct Level {
    uint16_t record;
    uint16_t length;
  };
  static constexpr size_t kMostLevels = kPathCapacity / 2 + 1;
  // The entry's line by AppendPlainPath; returns where its path ends.
  size_t BuildWhole(const DirDatabase& db, uint16_t entry);
  // Room for that many bytes behind size_.
  void MakeRoom(size_t bytes);

  // Never filled ahead: of a large block only the pages written to are
  // ever touched.
  std::unique_ptr<char[]> text_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  std::vector<size_t> ends_;
  std::array<Level, kMostLevels> chain_{};
  size_t depth_ = 0;  // of chain_
  size_t lastStart_ = 0;
  // BuildWhole's path and the records on its way up.
  std::string whole_;
  std::vector<uint16_t> levels_;
};

}  // namespace kyp
