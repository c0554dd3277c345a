#include "platform/posix/hand_off_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/write_all.h"

namespace dos::host {

bool WriteHandOffFile(const std::string& path, std::string_view text) {
  // Cut to the new length after writing instead of O_TRUNC: on ext4 a file
  // truncated to zero and written again is flushed to disk at close, which
  // cost a jump more than all its own work.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && WriteAll(fd, text) &&
            (ftruncate(fd, static_cast<off_t>(text.size())) == 0 || errno == EINVAL);  // a pipe or device
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace dos::host
