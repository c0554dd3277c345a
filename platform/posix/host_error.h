// How a host call failed, in terms that any host can report.  The DOS layer
// above turns them into DOS error codes.
#pragma once

#include <cstdint>

namespace dos::host {

enum class HostError : uint8_t {
  kNone,
  kNotFound,      // no such entry
  kNotDirectory,  // a component on the way is no directory
  kNameTooLong,
  kLinkLoop,      // too many links, or a link where none may be
  kTooManyOpen,
  kBadHandle,
  kBusy,          // in use (a current directory, a mount point)
  kCrossDevice,
  kReadOnly,      // the file system takes no writes
  kIo,            // the medium failed
  kExists,
  kNotEmpty,
  kIsDirectory,
  kDenied,
  kNoSpace,       // no block or no inode left, or over quota
  kTooBig,        // over the size the process may write
  kUnsupported,   // the call or one of its flags is not offered here
  kInterrupted,
  kOther,
};

}  // namespace dos::host
