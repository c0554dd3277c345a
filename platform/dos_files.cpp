// Files: 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 57h, locking and whole-content
// replacement; "prn" is a pipe into the host's print command.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "platform/broken_pipe_guard.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/process_internal.h"
#include "platform/small_file_internal.h"

extern char** environ;

namespace dos {

namespace {

// Print commands behind open "prn" handles, waited for on close.
std::map<int, pid_t>& Printers() {
  static std::map<int, pid_t> printers;
  return printers;
}

// Locks held through Lock(), so that a replaced file keeps its lock.
std::map<int, int>& Locks() {
  static std::map<int, int> locks;
  return locks;
}

bool IsPrinter(std::string_view path) {
  std::string p = host::FoldCase(path);
  return p == "prn" || p == "prn:";
}

std::string PrintCommand() {
  std::string found = host::FindOnPath("lpr");
  return found.empty() ? host::FindOnPath("lp") : found;
}

// Host path of a file, or a DOS error code.
uint16_t HostFile(std::string_view path, bool mayBeMissing, std::string& out) {
  host::Resolved r = host::Resolve(path);
  if (!r.mapped) return kPathNotFound;
  if (r.host.empty()) return kAccessDenied;
  if (r.existing + 1 < r.host.size()) return kPathNotFound;
  if (!r.Complete() && !mayBeMissing) return kFileNotFound;
  if (!r.Complete() && !host::IsDosName(r.dos.back())) return kPathNotFound;
  out = r.HostPath();
  return kOk;
}

// Opens without blocking on FIFOs and devices, and takes regular files only.
int OpenRegular(const std::string& path, int flags, mode_t mode, int& err) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    err = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Temporary files of saves that were killed before their rename.  Called
// with the exclusive lock held, so no other save is under way.
// True when one was removed.  `before` is a listing of dir that was current
// before this save made its own temporary file: a leftover is older than
// that, so the names need not be read again.
bool RemoveStaleTemporaries(const std::string& dir, const std::string& base, const host::Listing* before) {
  const std::string prefix = "." + base + ".";
  bool removed = false;
  auto consider = [&](const std::string& name) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return;
    // A save still writing holds its temporary file locked.
    int fd = ::open((dir + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink((dir + name).c_str()) == 0) removed = true;
    ::close(fd);
  };
  if (before) {
    for (const auto& e : before->entries) consider(e.host);
    return removed;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (const dirent* e = readdir(d)) consider(e->d_name);
  closedir(d);
  return removed;
}

uint64_t Mix(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

File::File() = default;
File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), hostPath_(std::move(other.hostPath_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    hostPath_ = std::move(other.hostPath_);
  }
  return *this;
}

uint16_t File::Open(std::string_view path, Access access) {
  Close();
  if (IsPrinter(path)) {
    if (PrintCommand().empty()) return kFileNotFound;
    fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    hostPath_.clear();
    return fd_ >= 0 ? kOk : kAccessDenied;
  }
  std::string hp;
  if (uint16_t e = HostFile(path, false, hp); e != kOk) return e;
  int err = 0;
  fd_ = OpenRegular(hp, access == Access::kRead ? O_RDONLY : O_RDWR, 0, err);
  if (fd_ < 0) return host::DosError(err);
  hostPath_ = hp;
  return kOk;
}

uint16_t File::Create(std::string_view path) {
  Close();
  if (IsPrinter(path)) {
    std::string cmd = PrintCommand();
    if (cmd.empty()) return kFileNotFound;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return kTooManyOpenFiles;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    char* argv[] = {cmd.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, cmd.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (rc != 0) {
      ::close(pipeFds[1]);
      return kFileNotFound;
    }
    fd_ = pipeFds[1];
    Printers()[fd_] = pid;
    hostPath_.clear();
    return kOk;
  }
  std::string hp;
  if (uint16_t e = HostFile(path, true, hp); e != kOk) return e;
  int err = 0;
  fd_ = OpenRegular(hp, O_RDWR | O_CREAT | O_TRUNC, 0666, err);
  if (fd_ < 0) return host::DosError(err);
  hostPath_ = hp;
  host::ForgetListings();
  return kOk;
}

void File::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  Locks().erase(fd_);
  if (auto it = Printers().find(fd_); it != Printers().end()) {
    int status = 0;
    while (waitpid(it->second, &status, 0) < 0 && errno == EINTR) {
    }
    Printers().erase(it);
  }
  fd_ = -1;
  hostPath_.clear();
}

bool File::IsOpen() const { return fd_ >= 0; }

uint16_t File::Seek(uint32_t offset) {
  if (fd_ < 0) return kInvalidHandle;
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? host::DosError(errno) : uint16_t{kOk};
}

uint16_t File::Size(uint32_t& size) {
  size = 0;
  struct stat st {};
  if (fd_ < 0) return kInvalidHandle;
  if (fstat(fd_, &st) != 0) return host::DosError(errno);
  size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  return kOk;
}

uint16_t File::Read(void* buf, size_t count, size_t& done) {
  done = 0;
  if (fd_ < 0) return kInvalidHandle;
  auto* p = static_cast<char*>(buf);
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? kOk : kReadFault;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return kOk;
}

uint16_t File::Write(const void* buf, size_t count, size_t& done) {
  done = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (count == 0) return Truncate();
  const auto* p = static_cast<const char*>(buf);
  std::optional<BrokenPipeGuard> printerGuard;
  if (Printers().count(fd_)) printerGuard.emplace();
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? kOk : (errno == EBADF ? kAccessDenied : kWriteFault);
    done += static_cast<size_t>(n);
  }
  return kOk;
}

uint16_t File::WriteText(std::string_view text, size_t& done) {
  done = 0;
  const std::string host = DosTextToHost(text);
  size_t written = 0;
  const uint16_t rc = Write(host.data(), host.size(), written);
  if (rc == kOk && written == host.size()) done = text.size();
  return rc;
}

uint16_t File::Truncate() {
  if (fd_ < 0) return kInvalidHandle;
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return host::DosError(errno);
  if (Printers().count(fd_)) return kOk;
  return ftruncate(fd_, pos) == 0 ? kOk : kAccessDenied;
}

uint16_t File::GetTime(int64_t& stamp) {
  struct stat st {};
  if (fd_ < 0) return kInvalidHandle;
  if (fstat(fd_, &st) != 0) return host::DosError(errno);
  stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return kOk;
}

uint16_t File::SetTime(int64_t stamp) {
  if (fd_ < 0) return kInvalidHandle;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  int64_t sec = stamp / 1000000000, nsec = stamp % 1000000000;
  if (nsec < 0) {
    nsec += 1000000000;
    --sec;
  }
  times[1].tv_sec = static_cast<time_t>(sec);
  times[1].tv_nsec = static_cast<long>(nsec);
  return futimens(fd_, times) == 0 ? uint16_t{kOk} : host::DosError(errno);
}

void File::Lock(bool exclusive) {
  if (fd_ < 0) return;
  // Until the lock is on the file now on disk: a lock on a replaced file
  // would let two saves run at once.
  for (;;) {
    int mode = exclusive ? LOCK_EX : LOCK_SH;
    while (flock(fd_, mode) != 0 && errno == EINTR) {
    }
    Locks()[fd_] = mode;
    // Another run may have replaced the file while we waited: the lock on
    // the old one protects nothing, so move to the file now on disk.
    struct stat mine {}, onDisk {};
    if (hostPath_.empty() || fstat(fd_, &mine) != 0 || stat(hostPath_.c_str(), &onDisk) != 0 ||
        (mine.st_dev == onDisk.st_dev && mine.st_ino == onDisk.st_ino))
      return;
    int flags = fcntl(fd_, F_GETFL) & O_ACCMODE;
    int err = 0;
    int fresh = OpenRegular(hostPath_, flags, 0, err);
    if (fresh < 0) return;
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    ::close(fd_);
    Locks().erase(fd_);
    fd_ = fresh;
    if (pos > 0) lseek(fd_, pos, SEEK_SET);
  }
}

void File::Unlock() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  Locks().erase(fd_);
}

uint64_t File::Version() {
  struct stat st {};
  if (hostPath_.empty() || stat(hostPath_.c_str(), &st) != 0) {
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  }
  uint64_t h = 14695981039346656037ULL;
  for (uint64_t v : {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                     static_cast<uint64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_ctim.tv_sec),
                     static_cast<uint64_t>(st.st_ctim.tv_nsec)})
    h = Mix(h, v);
  return h;
}

uint16_t File::ReplaceContent(const void* buf, size_t count) {
  if (fd_ < 0 || hostPath_.empty()) return kInvalidHandle;
  // The temporary file must be made beside the file itself, so a link is
  // followed; a link among the directories above leads to the same place.
  std::string target = hostPath_;
  struct stat ls {};
  if (lstat(hostPath_.c_str(), &ls) != 0 || S_ISLNK(ls.st_mode)) {
    char real[PATH_MAX];
    if (realpath(hostPath_.c_str(), real)) target = real;
  }
  std::string dir = target.substr(0, target.rfind('/') + 1);
  std::string base = target.substr(target.rfind('/') + 1);
  struct stat st {};
  if (fstat(fd_, &st) != 0) return host::DosError(errno);
  const std::string_view bytes(static_cast<const char*>(buf), count);
  std::string temp = dir + "." + base + ".XXXXXX";
  auto before = host::CurrentListing(dir);
  int tfd = mkostemp(temp.data(), O_CLOEXEC);
  // Locked from the start, so that no other save takes it for a leftover.
  if (tfd >= 0) flock(tfd, LOCK_EX);
  if (tfd < 0) {
    // The directory cannot take a new file: write in place.
    if (lseek(fd_, 0, SEEK_SET) < 0 || !host::WriteAll(fd_, bytes) || ftruncate(fd_, static_cast<off_t>(count)) != 0)
      return kWriteFault;
    fsync(fd_);
    return kOk;
  }
  bool ok = host::WriteAll(tfd, bytes) && fchmod(tfd, st.st_mode & 07777) == 0;
  if (ok) (void)!fchown(tfd, st.st_uid, st.st_gid);
  // A lock held for the save moves to the new file before it appears.
  auto held = Locks().find(fd_);
  flock(tfd, held != Locks().end() ? held->second : LOCK_UN);
  ok = ok && fsync(tfd) == 0 && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::close(tfd);
    unlink(temp.c_str());
    return kWriteFault;
  }
  if (held != Locks().end()) {
    int mode = held->second;
    Locks().erase(held);
    Locks()[tfd] = mode;
    if (RemoveStaleTemporaries(dir, base, before.get())) before.reset();
  }
  // No fsync of the directory: a rename lost to a power cut leaves the old
  // content, which is whole; the new content was synced before the rename.
  ::close(fd_);
  fd_ = tfd;
  host::NoteReplaced(dir, base, before != nullptr);
  return kOk;
}

}  // namespace dos
