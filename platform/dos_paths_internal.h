// Resolution of DOS paths onto the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names_internal.h"
#include "platform/posix/host_error.h"

namespace dos::host {

// The longest path of a directory operation.  DOS allowed 67 characters; a
// host tree is deeper, and the database's one-byte name positions hold 255.
inline constexpr size_t kDirectoryPathMax = 255;

struct Resolved {
  int drive = -1;               // 0 = A; -1 when the path names no letter we know
  bool mapped = false;          // the drive exists (mapped or the host drive)
  // Relative to a current directory that cannot be named: it names nothing
  // (and mapped is false).
  bool unnamed = false;
  std::string root;             // host root of the drive
  std::vector<std::string> host;  // host names of the components
  std::vector<std::string> dos;   // their DOS names (missing ones cut to 12)
  size_t existing = 0;            // leading components found on the host
  std::string walked;             // what names this walk, when every step was listed

  bool Complete() const { return existing == host.size(); }
  // Host path of the first n components (all by default).
  std::string HostPath(size_t n = SIZE_MAX) const;
  void HostPathInto(std::string& out, size_t n = SIZE_MAX) const;  // reusing out
  // "c:\dos\util" from the DOS names.
  std::string DosPath() const;
  size_t DosPathSize() const;  // DosPath().size(), without building it
};

// DOS takes either slash between components.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Drive (0 = A) named by a leading "x:", or -1 when the path names none.
int DriveLetterOf(std::string_view dosPath);

// Absolute form of a DOS path: drive, the current directory of the drive for
// a relative path, "." and ".." applied, each component looked up as the
// entry with that DOS name (ignoring case), else with that host name.
Resolved Resolve(std::string_view dosPath);
// The same into r, whose buffers are reused.
void Resolve(std::string_view dosPath, Resolved& r);
// The same for host names below the root of a drive.
Resolved ResolveHostNames(int drive, const std::vector<std::string>& names);

// The directory a walk reached (r), listed: while listings are trusted, the
// next walks through it start there with that listing.
void RememberWalk(const Resolved& r, std::shared_ptr<const Listing> listing);

// DOS error code of a failed host call.
uint16_t DosError(HostError err);

// The last component of a DOS path as typed (trailing separators ignored).
std::string_view LastComponent(std::string_view dosPath);

// A name that a new directory may take as typed: one the host can hold,
// without a wildcard, not starting with a dot.
bool IsNewHostName(std::string_view name);

// The final component of a path that is to be created: its parent exists
// and the host can hold its name; kOk or an error code.
uint16_t CheckNewName(const Resolved& r);

}  // namespace dos::host
