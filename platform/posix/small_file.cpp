/*
 * Reads small files into strings, replaces a file through a temporary one, and makes directories
 * with their parents. The readers retry a read that a signal interrupted. ReadSmallFile and
 * ReadAttribute show a failure only as missing content, whereas ReadRegularFile returns false with
 * content emptied.
 */
#include "platform/posix/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/open_file.h"
#include "platform/posix/path_status.h"

namespace dos::host {

std::string ReadSmallFile(const std::string& path) {
  std::string content;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

// Takes what a single successful read gives, so at most 4096 bytes come back.
std::string ReadAttribute(const std::string& path) {
  std::string content;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf);
  while (n < 0 && errno == EINTR) n = ::read(fd, buf, sizeof buf);
  if (n > 0) content.assign(buf, static_cast<size_t>(n));
  ::close(fd);
  return content;
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& content) {
  content.clear();
  // O_NONBLOCK keeps the open from waiting for a writer when path is a FIFO, which S_ISREG then
  // refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes;
  char buf[4096];
  // One byte more than allowed tells a file that grew meanwhile.
  while (ok && content.size() <= maxBytes) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok || content.size() > maxBytes) {
    content.clear();
    return false;
  }
  return true;
}

bool ReplaceSmallFile(const std::string& path, std::string_view bytes) {
  // For a/b.txt this is 2, giving a/ and b.txt; without a slash, npos + 1 wraps to 0.
  const size_t slash = path.rfind('/') + 1;
  // What runs killed before their rename left behind goes first.
  RemoveStaleTemporaries(path.substr(0, slash), std::string_view(path).substr(slash));
  TemporaryFile temp(path);
  if (!temp.Made() || !temp.Fill(bytes, 0600) || !temp.PlaceOver(path)) return false;
  // Without this the destructor of temp would remove the file; the handle it returns is closed
  // here.
  temp.Keep();
  return true;
}

bool MakePrivateDirectories(const std::string& path) {
  if (IsDirectory(path)) return true;
  const size_t slash = path.rfind('/');
  // Parents come first: a/b/c makes a, then a/b, then itself.
  if (slash != std::string::npos && slash > 0 && !MakePrivateDirectories(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace dos::host
