// Reading the entries of one host directory, read by read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/posix/host_error.h"
#include "platform/posix/path_status.h"

namespace dos::host {

inline constexpr size_t kDirectoryReadSize = 32768;  // bytes asked of one read

// Takes a directory's entries as they are read.  Virtual calls rather than a
// template: the reading stays in this folder, and a call costs little beside
// the kernel's copy of the names.
class EntrySink {
 public:
  // Room for the next read: kDirectoryReadSize bytes, aligned to 8.  The
  // names that Add then gets view it.
  virtual char* Room() = 0;
  // The read about to be handed over holds at most this many entries and
  // name bytes.
  virtual void Reserve(size_t entries, size_t nameBytes) = 0;
  // One entry, never "." or "..".  A symbolic link counts as a file, so that
  // no walk can loop.
  virtual void Add(std::string_view name, bool isDir) = 0;
  // Every entry of the read in Room() has been added.
  virtual void Used() = 0;

 protected:
  ~EntrySink() = default;
};

// How a ReadDirectory went: each step that failed, by its own error.
struct DirectoryRead {
  HostError open = HostError::kNone;    // nothing was read
  HostError status = HostError::kNone;  // the status asked for is unknown; the entries were read
  HostError read = HostError::kNone;    // a read failed: the sink holds only what came before
};

// Reads every entry of the directory at path into sink; with status, also
// the status of the directory as opened (one call, no second lookup of the
// path).  The path is a NUL-terminated string: a scan lists every
// directory it passes.
DirectoryRead ReadDirectory(const std::string& path, EntrySink& sink, PathStatus* status = nullptr);

}  // namespace dos::host
