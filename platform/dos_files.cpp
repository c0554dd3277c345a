// Files: 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 57h, locking and whole-content
// replacement; "prn" is a pipe into the host's print command.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/posix/broken_pipe_guard.h"
#include "platform/posix/small_file.h"
#include "platform/process_internal.h"

extern char** environ;

namespace dos {

namespace {

bool IsPrinter(std::string_view path) {
  std::string p = host::FoldCase(path);
  return p == "prn" || p == "prn:";
}

std::string PrintCommand() {
  std::string found = host::FindOnPath("lpr");
  return found.empty() ? host::FindOnPath("lp") : found;
}

// Host path of a file (and the host root of its drive), or a DOS error code.
uint16_t HostFile(std::string_view path, bool mayBeMissing, std::string& out,
                  std::string* root = nullptr) {
  host::Resolved r = host::Resolve(path);
  if (!r.mapped) return kPathNotFound;
  if (r.host.empty()) return kAccessDenied;
  if (r.existing + 1 < r.host.size()) return kPathNotFound;
  if (!r.Complete() && !mayBeMissing) return kFileNotFound;
  if (!r.Complete() && !host::IsDosName(r.dos.back())) return kPathNotFound;
  out = r.HostPath();
  if (root) *root = r.root;
  return kOk;
}

// The path that the symbolic links at the end of path lead to, whether it
// exists or not: a dangling link names the file that is to be made.
std::string LinkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return path;
    const std::string link(buf, static_cast<size_t>(n));
    path = link[0] == '/' ? link : path.substr(0, path.rfind('/') + 1) + link;
  }
  return path;
}

// Whether the directory that holds hostPath lies on the drive whose host
// root is root, as the host resolves both: a link among the directories may
// lead anywhere.
bool OnDrive(const std::string& hostPath, const std::string& root) {
  char dir[PATH_MAX], top[PATH_MAX];
  const std::string parent = hostPath.substr(0, hostPath.rfind('/') + 1);
  if (!realpath(parent.c_str(), dir) || !realpath(root.c_str(), top)) return false;
  const std::string_view d(dir), t(top);
  if (t == "/") return true;
  return d == t || (d.size() > t.size() && d.starts_with(t) && d[t.size()] == '/');
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A file made beside a target to take its place; removed unless it did.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target)
      : path_(DirectoryOf(target) + "." + BaseOf(target) + ".XXXXXX") {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    // Locked from the start, so that no other save takes it for a leftover.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~TemporaryFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Made() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // It is the target now: its descriptor goes to the caller.
  int Keep() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// Mode of a file that open() would create.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Puts temp at target unless an entry is there; 0 or an errno value.
int PlaceNew(const std::string& temp, const std::string& target) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without it: a hard link does not replace either.
  if (link(temp.c_str(), target.c_str()) == 0) {
    unlink(temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) return EEXIST;
  return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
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

struct File::Pending {
  int fd = -1;         // the new content, locked as the file was
  std::string temp;    // its name until the rename
  std::string target;  // the name it takes
  std::string dir, base;
  std::shared_ptr<const host::Listing> before;  // dir before the temporary file
  bool unlockAfter = false;
};

namespace {
// The one file whose save waits for the end of the program.
File* savedAtEnd = nullptr;
}  // namespace

File::File() = default;
File::~File() { Close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    other.FinishSave();
    fd_ = std::exchange(other.fd_, -1);
    lockMode_ = std::exchange(other.lockMode_, 0);
    printer_ = std::exchange(other.printer_, -1);
    hostPath_ = std::move(other.hostPath_);
    ownDrive_ = std::move(other.ownDrive_);
  }
  return *this;
}

uint16_t File::Open(std::string_view path, Access access, Reach reach) {
  Close();
  if (IsPrinter(path)) {
    if (PrintCommand().empty()) return kFileNotFound;
    fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    hostPath_.clear();
    return fd_ >= 0 ? kOk : kAccessDenied;
  }
  std::string hp, root;
  if (uint16_t e = HostFile(path, false, hp, &root); e != kOk) return e;
  int flags = access == Access::kRead ? O_RDONLY : O_RDWR;
  const bool guarded = reach == Reach::kOwnDrive && access == Access::kReadWrite;
  if (guarded) {
    if (!OnDrive(hp, root)) return kAccessDenied;
    flags |= O_NOFOLLOW;
  }
  int err = 0;
  fd_ = OpenRegular(hp, flags, 0, err);
  if (fd_ < 0) return guarded && err == ELOOP ? uint16_t{kAccessDenied} : host::DosError(err);
  hostPath_ = hp;
  if (guarded) ownDrive_ = root;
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
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);  // ignored by this program only
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {cmd.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, cmd.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (rc != 0) {
      ::close(pipeFds[1]);
      return kFileNotFound;
    }
    fd_ = pipeFds[1];
    printer_ = pid;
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

uint16_t File::CreateWhole(std::string_view path, const void* buf, size_t count, Reach reach) {
  Close();
  std::string hp, root;
  if (uint16_t e = HostFile(path, true, hp, &root); e != kOk) return e;
  const bool guarded = reach == Reach::kOwnDrive;
  const std::string target = guarded ? hp : LinkTarget(hp);
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) return kFileExists;
  if (guarded && !OnDrive(hp, root)) return kAccessDenied;
  TemporaryFile temp(target);
  if (!temp.Made()) return kAccessDenied;
  const std::string_view bytes(static_cast<const char*>(buf), count);
  if (!host::WriteAll(temp.fd(), bytes) || fchmod(temp.fd(), NewFileMode()) != 0 || fsync(temp.fd()) != 0)
    return kWriteFault;
  if (const int err = PlaceNew(temp.path(), target); err != 0)
    return err == EEXIST ? uint16_t{kFileExists} : uint16_t{kWriteFault};
  fd_ = temp.Keep();
  flock(fd_, LOCK_UN);
  hostPath_ = hp;
  if (guarded) ownDrive_ = root;
  host::ForgetListings();
  return kOk;
}

void File::Close() {
  if (fd_ < 0) return;
  FinishSave();
  ::close(fd_);
  if (printer_ > 0) {
    int status = 0;
    while (waitpid(printer_, &status, 0) < 0 && errno == EINTR) {
    }
    printer_ = -1;
  }
  fd_ = -1;
  lockMode_ = 0;
  hostPath_.clear();
  ownDrive_.clear();
}

bool File::IsOpen() const { return fd_ >= 0; }

uint16_t File::Seek(uint32_t offset) {
  FinishSave();
  if (fd_ < 0) return kInvalidHandle;
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? host::DosError(errno) : uint16_t{kOk};
}

uint16_t File::Size(uint32_t& size) {
  FinishSave();
  size = 0;
  struct stat st {};
  if (fd_ < 0) return kInvalidHandle;
  if (fstat(fd_, &st) != 0) return host::DosError(errno);
  size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  return kOk;
}

uint16_t File::Read(void* buf, size_t count, size_t& done) {
  FinishSave();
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
  FinishSave();
  done = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (count == 0) return Truncate();
  const auto* p = static_cast<const char*>(buf);
  std::optional<host::BrokenPipeGuard> printerGuard;
  if (printer_ > 0) printerGuard.emplace();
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
  FinishSave();
  if (fd_ < 0) return kInvalidHandle;
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return host::DosError(errno);
  if (printer_ > 0) return kOk;
  return ftruncate(fd_, pos) == 0 ? kOk : kAccessDenied;
}

uint16_t File::GetTime(int64_t& stamp) {
  FinishSave();
  struct stat st {};
  if (fd_ < 0) return kInvalidHandle;
  if (fstat(fd_, &st) != 0) return host::DosError(errno);
  stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return kOk;
}

uint16_t File::SetTime(int64_t stamp) {
  FinishSave();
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
  FinishSave();
  if (fd_ < 0) return;
  // Until the lock is on the file now on disk: a lock on a replaced file
  // would let two saves run at once.
  for (;;) {
    int mode = exclusive ? LOCK_EX : LOCK_SH;
    while (flock(fd_, mode) != 0 && errno == EINTR) {
    }
    lockMode_ = mode;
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
    lockMode_ = 0;
    fd_ = fresh;
    if (pos > 0) lseek(fd_, pos, SEEK_SET);
  }
}

void File::Unlock() {
  if (fd_ < 0) return;
  // The lock goes with the rename, not before it.
  if (pending_) {
    pending_->unlockAfter = true;
    return;
  }
  flock(fd_, LOCK_UN);
  lockMode_ = 0;
}

uint64_t File::Version() {
  struct stat st {};
  if (pending_) {
    // What the file on disk is once the save is finished.
    if (fstat(pending_->fd, &st) != 0) return 0;
  } else if (hostPath_.empty() || stat(hostPath_.c_str(), &st) != 0) {
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  }
  // No change time: a rename sets it.  Every save makes a new file, and a
  // write by another program changes the modification time.
  uint64_t h = 14695981039346656037ULL;
  for (uint64_t v : {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                     static_cast<uint64_t>(st.st_mtim.tv_nsec)})
    h = Mix(h, v);
  return h;
}

uint16_t File::ReplaceContent(const void* buf, size_t count, bool finishAtEnd) {
  if (uint16_t e = FinishSave(); e != kOk) return e;
  if (fd_ < 0 || hostPath_.empty()) return kInvalidHandle;
  // The temporary file must be made beside the file itself, so a link is
  // followed; a link among the directories above leads to the same place.
  // On a drive that is not trusted the entry itself is replaced instead,
  // and only while it is on that drive.
  std::string target = hostPath_;
  if (!ownDrive_.empty()) {
    if (!OnDrive(hostPath_, ownDrive_)) return kAccessDenied;
  } else {
    struct stat ls {};
    char real[PATH_MAX];
    if (lstat(hostPath_.c_str(), &ls) != 0 || S_ISLNK(ls.st_mode))
      target = realpath(hostPath_.c_str(), real) ? std::string(real) : LinkTarget(hostPath_);
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0) return host::DosError(errno);
  const std::string_view bytes(static_cast<const char*>(buf), count);
  auto pending = std::make_unique<Pending>();
  pending->dir = DirectoryOf(target);
  pending->base = BaseOf(target);
  pending->before = host::CurrentListing(pending->dir);
  TemporaryFile temp(target);
  // The directory cannot take a new file: nothing is written, since a
  // write in place could be cut short half done.
  if (!temp.Made()) return kAccessDenied;
  const bool ok = host::WriteAll(temp.fd(), bytes) && fchmod(temp.fd(), st.st_mode & 07777) == 0;
  if (!ok) return kWriteFault;
  (void)!fchown(temp.fd(), st.st_uid, st.st_gid);
  // A lock held for the save moves to the new file before it appears.
  flock(temp.fd(), lockMode_ != 0 ? lockMode_ : LOCK_UN);
  pending->temp = temp.path();
  pending->target = target;
  pending->fd = temp.Keep();
  pending_ = std::move(pending);
  if (!finishAtEnd) return FinishSave();
  if (savedAtEnd && savedAtEnd != this) savedAtEnd->FinishSave();
  savedAtEnd = this;
  return kOk;
}

uint16_t File::FinishSave() {
  if (!pending_) return kOk;
  const std::unique_ptr<Pending> p = std::move(pending_);
  if (savedAtEnd == this) savedAtEnd = nullptr;
  if (fsync(p->fd) != 0 || rename(p->temp.c_str(), p->target.c_str()) != 0) {
    ::close(p->fd);
    unlink(p->temp.c_str());
    if (p->unlockAfter) Unlock();
    return kWriteFault;
  }
  std::shared_ptr<const host::Listing> before = p->before;
  if (lockMode_ != 0 && RemoveStaleTemporaries(p->dir, p->base, before.get())) before.reset();
  // No fsync of the directory: a rename lost to a power cut leaves the old
  // content, which is whole; the new content was synced before the rename.
  ::close(fd_);
  fd_ = p->fd;
  host::NoteReplaced(p->dir, p->base, before != nullptr);
  if (p->unlockAfter) Unlock();
  return kOk;
}

void File::AbandonSave() {
  if (!pending_) return;
  // Closed without unlocking: the lock stays with the process that
  // finishes the save, which shares these descriptions.
  ::close(pending_->fd);
  pending_.reset();
  lockMode_ = 0;
  if (savedAtEnd == this) savedAtEnd = nullptr;
}

namespace host {

void FinishSavesAtEnd(bool inBackground) {
  File* file = savedAtEnd;
  if (!file) return;
  if (inBackground) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Deaf to the terminal's signals, holding nothing but the two files,
      // so that no caller waits for it.  It stays in the run's process
      // group, where a script can wait for it.
      sigset_t all;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, nullptr);
      const unsigned a = static_cast<unsigned>(std::min(file->fd_, file->pending_->fd));
      const unsigned b = static_cast<unsigned>(std::max(file->fd_, file->pending_->fd));
      if (a > 0) close_range(0, a - 1, 0);
      if (b > a + 1) close_range(a + 1, b - 1, 0);
      close_range(b + 1, ~0U, 0);
      file->FinishSave();
      _exit(0);
    }
    if (pid > 0) {
      file->AbandonSave();
      return;
    }
  }
  file->FinishSave();
}

}  // namespace host

}  // namespace dos
