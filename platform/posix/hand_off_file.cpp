#include "platform/posix/hand_off_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/write_all.h"

namespace dos::host {

std::string WriteHandOffFile(const std::string& path, std::string_view text) {
  // Cut to the new length after writing instead of O_TRUNC: on ext4 a file
  // truncated to zero and written again is flushed to disk at close, which
  // cost a jump more than all its own work.
  errno = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && WriteAll(fd, text) &&
            (ftruncate(fd, static_cast<off_t>(text.size())) == 0 || errno == EINVAL);  // a pipe or device
  int err = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return {};
  // A short write without an error is a full device.
  return std::strerror(err != 0 ? err : ENOSPC);
}

}  // namespace dos::host
