/*
 * Reduces errno values to the HostError terms with one switch, where a value without a case
 * becomes kOther. LastHostError reads errno at the moment it runs, so it has to follow the failed
 * call before anything else can change errno.
 */
#include "platform/posix/errno_error.h"

#include <cerrno>

namespace dos::host {

HostError HostErrorOf(int err) {
  switch (err) {
    case 0: return HostError::kNone;
    case ENOENT: return HostError::kNotFound;
    case ENOTDIR: return HostError::kNotDirectory;
    case ENAMETOOLONG: return HostError::kNameTooLong;
    case ELOOP: return HostError::kLinkLoop;
    case EMFILE:
    case ENFILE: return HostError::kTooManyOpen;
    case EBADF: return HostError::kBadHandle;
    case EBUSY: return HostError::kBusy;
    case EXDEV: return HostError::kCrossDevice;
    case EROFS: return HostError::kReadOnly;
    case EIO: return HostError::kIo;
    case EEXIST: return HostError::kExists;
    case ENOTEMPTY: return HostError::kNotEmpty;
    case EISDIR: return HostError::kIsDirectory;
    case EACCES:
    case EPERM: return HostError::kDenied;
    case ENOSPC:
    case EDQUOT: return HostError::kNoSpace;
    case EFBIG: return HostError::kTooBig;
    // EINVAL is grouped here because system calls also give it for a flag that the file system
    // does not know.
    case EINVAL:
    case ENOSYS:
    case ENOTSUP: return HostError::kUnsupported;
    case EINTR: return HostError::kInterrupted;
    default: return HostError::kOther;
  }
}

HostError LastHostError() { return HostErrorOf(errno); }

}  // namespace dos::host
