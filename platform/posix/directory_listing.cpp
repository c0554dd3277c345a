#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/posix/errno_error.h"
#include "platform/posix/status_of.h"

namespace dos::host {

namespace {

// The size of the name of the record at `record`: the kernel ends a name
// with a NUL and pads the record to a multiple of 8 bytes, so that NUL is in
// the record's last 8 bytes; one word read finds it.  Bytes there before the
// name (the record's own fields) do not count.  Any other layout is scanned.
size_t NameSize(const char* record, size_t reclen) {
  constexpr size_t nameAt = offsetof(struct dirent64, d_name);
  if constexpr (std::endian::native == std::endian::little) {
    if (reclen >= nameAt + 1 && reclen % 8 == 0) {
      const size_t from = reclen - 8;
      uint64_t word = 0;
      std::memcpy(&word, record + from, sizeof word);
      if (from < nameAt) word |= (uint64_t{1} << (8 * (nameAt - from))) - 1;
      const uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
      if (zero != 0) return from + static_cast<size_t>(std::countr_zero(zero)) / 8 - nameAt;
    }
  }
  return strnlen(record + nameAt, reclen - nameAt);
}

// Reads the names of an open directory with getdents64, which unlike
// opendir needs no second fstat; the error of a failed read.
HostError ReadNames(int fd, EntrySink& sink) {
  for (;;) {
    char* const buf = sink.Room();
    ssize_t n = getdents64(fd, buf, kDirectoryReadSize);
    if (n < 0) return LastHostError();
    if (n == 0) return HostError::kNone;
    // Records are at least 24 bytes and hold their name.
    sink.Reserve(static_cast<size_t>(n) / 24, static_cast<size_t>(n));
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      unsigned short reclen = 0;
      unsigned char type = DT_UNKNOWN;
      std::memcpy(&reclen, buf + at + offsetof(struct dirent64, d_reclen), sizeof reclen);
      std::memcpy(&type, buf + at + offsetof(struct dirent64, d_type), sizeof type);
      if (reclen == 0 || at + reclen > static_cast<size_t>(n)) return HostError::kNone;
      const size_t nameAt = at + offsetof(struct dirent64, d_name);
      const char* name = buf + nameAt;
      const size_t size = NameSize(buf + at, reclen);
      at += reclen;
      if (name[0] == '.' && (size == 1 || (size == 2 && name[1] == '.'))) continue;
      bool isDir = type == DT_DIR;
      if (type == DT_UNKNOWN && size < at - nameAt) {
        struct stat es {};
        isDir = fstatat(fd, name, &es, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(es.st_mode);
      }
      sink.Add(std::string_view(name, size), isDir);
    }
    sink.Used();
  }
}

}  // namespace

DirectoryRead ReadDirectory(const std::string& path, EntrySink& sink, PathStatus* status) {
  DirectoryRead result;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) {
    result.open = LastHostError();
    return result;
  }
  if (status) {
    struct stat st {};
    if (fstat(fd, &st) == 0)
      StatusOf(st, *status);
    else
      result.status = LastHostError();
  }
  result.read = ReadNames(fd, sink);
  close(fd);
  return result;
}

}  // namespace dos::host
