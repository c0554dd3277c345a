/*
 * Opens regular host files as DescriptorFile objects, and saves by filling a temporary file beside
 * the target and then renaming it into place. A save runs through TemporaryFile's constructor,
 * Fill, then PlaceNew or PlaceOver, and ends with Keep or Remove. Two kinds of lock cooperate:
 * flock on a temporary file shows that its save is under way, and a one-byte range lock on a file
 * claims it for the save that follows it. Temporary names carry the tags of two inodes, by which
 * PendingSuccessor walks from a claimed file to newer content and leftovers are recognised.
 */
#include "platform/posix/open_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/posix/broken_pipe_guard.h"
#include "platform/posix/descriptor_file.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/status_of.h"
#include "platform/posix/write_all.h"

namespace dos::host {

namespace {

int FlockMode(LockMode mode) {
  switch (mode) {
    case LockMode::kShared: return LOCK_SH;
    case LockMode::kExclusive: return LOCK_EX;
    case LockMode::kNone: break;
  }
  return LOCK_UN;
}

// Opens without blocking on FIFOs and devices, and takes regular files only;
// opened gets the file's status.
int OpenRegular(const std::string& path, int flags, mode_t mode, int& err, PathStatus* opened = nullptr) {
  // Without O_NONBLOCK, opening a FIFO for reading would hang until a writer came. The flag is
  // cleared again below, once the file is known to be regular.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  struct stat st {};
  // The type is checked on the open descriptor, not on the path, so the answer and the status
  // handed out belong to the very file that was opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // HostErrorOf turns this into kDenied, which is what a caller sees for a directory or device
    // opened for reading.
    err = EACCES;
    return -1;
  }
  // No status flag but O_NONBLOCK was asked for: clearing them all clears it.
  fcntl(fd, F_SETFL, 0);
  if (opened) StatusOf(st, *opened);
  return fd;
}

// Keeps the trailing slash, so a name can be appended directly. Without a slash rfind gives npos,
// npos + 1 wraps to 0, and the directory is empty while BaseOf returns the whole path.
std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

constexpr size_t kTagSize = 16;  // hex digits of an inode's tag
// A temporary name is ".", the base, ".", then 16 digits for its own inode and 16 for the inode it
// follows, so both tags are cut from the end.
constexpr size_t kTemporarySuffix = 2 * kTagSize;  // its own, what it follows

// The tag of the file with this identity.
std::string InodeTag(dev_t device, ino_t inode) {
  // Mixes in the eight bytes of the device and then of the inode, lowest byte first. Other runs
  // compare these tags with names found on disk, so a change here makes runs of the old and new
  // program blind to each other's temporaries.
  uint64_t h = 14695981039346656037ULL;
  for (uint64_t v : {static_cast<uint64_t>(device), static_cast<uint64_t>(inode)})
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ULL;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag(kTagSize, '0');
  for (size_t i = 0; i < kTagSize; ++i) tag[i] = kHex[(h >> (4 * (kTagSize - 1 - i))) & 0xF];
  return tag;
}

std::string TagOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? InodeTag(st.st_dev, st.st_ino) : std::string(kTagSize, '0');
}

// The tag of its own inode that a temporary file's name carries.
std::string_view OwnTag(std::string_view name) { return name.substr(name.size() - kTemporarySuffix, kTagSize); }
// Both tag cutters count back from the end and need a name that is long enough; names that passed
// IsTemporaryName are.
std::string_view FollowedTag(std::string_view name) { return name.substr(name.size() - kTagSize); }

// The range of a file whose lock is the claim of the save that follows it.
struct flock ClaimRange(short type) {
  // The braces matter: range locks owned by the open file description require l_pid to be 0.
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return range;
}

// A save under way holds its temporary file locked.
bool HeldBySave(int fd) {
  // Tries a shared lock that conflicts with the save's exclusive one. The probe ends by unlocking,
  // so fd must not carry a flock lock of its own that is still needed.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

// The file open at fd is the temporary file named name, held by its save.
bool HeldTemporary(int fd, std::string_view name) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OwnTag(name) == InodeTag(st.st_dev, st.st_ino) &&
         HeldBySave(fd);
}

// A new file in dir with no name yet, or -1 where the host cannot make one.
int OpenUnnamed(const std::string& dir) {
  // An empty dir comes from a path without a slash and means the current directory.
  return ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Gives an unnamed file the name path.
bool LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // The way through /proc fails where /proc is not mounted; this one needs no /proc but usually
  // needs a privilege.
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Reads errno, so it has to come right after the failed write.
bool DiskFull() { return errno == ENOSPC || errno == EDQUOT; }

}  // namespace

DescriptorFile::~DescriptorFile() {
  ::close(fd_);
  // The descriptor is closed before the wait: a child that reads to the end of its input would
  // otherwise not finish, and both sides would wait for each other. The wait also collects the
  // child's exit status.
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

HostError DescriptorFile::Read(void* buf, size_t count, size_t& done) {
  done = 0;
  auto* p = static_cast<char*>(buf);
  // One read may return less than asked, so the loop goes on to count or end of file. With 512
  // asked and 100 left, done ends at 100 with kNone; after an error, done still tells how much
  // arrived.
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastHostError();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return HostError::kNone;
}

HostError DescriptorFile::ReadAt(uint64_t offset, void* buf, size_t count, size_t& done) {
  done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < count) {
    // pread leaves the descriptor's position alone, so a ReadAt between two Reads does not disturb
    // them.
    ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastHostError();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return HostError::kNone;
}

HostError DescriptorFile::Write(const void* buf, size_t count, size_t& done) {
  done = 0;
  const auto* p = static_cast<const char*>(buf);
  std::optional<BrokenPipeGuard> childGuard;
  // One guard covers the whole loop, and only a file with a child behind it needs one.
  if (child_ > 0) childGuard.emplace();
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastHostError();
    done += static_cast<size_t>(n);
  }
  return HostError::kNone;
}

HostError DescriptorFile::Seek(uint64_t offset) {
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? LastHostError() : HostError::kNone;
}

HostError DescriptorFile::Position(uint64_t& offset) {
  const off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return LastHostError();
  offset = static_cast<uint64_t>(pos);
  return HostError::kNone;
}

HostError DescriptorFile::CutAt(uint64_t offset) {
  // With a child behind the descriptor there is nothing to cut, and the call counts as done.
  if (child_ > 0) return HostError::kNone;
  return ftruncate(fd_, static_cast<off_t>(offset)) == 0 ? HostError::kNone : LastHostError();
}

HostError DescriptorFile::Status(PathStatus& status) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return LastHostError();
  StatusOf(st, status);
  return HostError::kNone;
}

HostError DescriptorFile::SetModified(int64_t nanoseconds) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  int64_t sec = nanoseconds / 1000000000, nsec = nanoseconds % 1000000000;
  // Division rounds toward zero, but tv_nsec must lie in 0 to 999999999. For -1 the split gives 0
  // and -1, which becomes second -1 and nanosecond 999999999.
  if (nsec < 0) {
    nsec += 1000000000;
    --sec;
  }
  times[1].tv_sec = static_cast<time_t>(sec);
  times[1].tv_nsec = static_cast<long>(nsec);
  return futimens(fd_, times) == 0 ? HostError::kNone : LastHostError();
}

bool DescriptorFile::Sync() { return fsync(fd_) == 0; }

namespace {

// A file left for the one now at its path stays open, its locks given back:
// while this run lives its inode cannot be reused by a new file, whose
// identity (device, inode, size, time) could then equal the one loaded.
void RetireDescriptor(int fd) {
  flock(fd, LOCK_UN);
  // l_start and l_len stay 0, which means the whole file, so a claim on it is given up as well.
  struct flock all {};
  all.l_type = F_UNLCK;
  all.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &all);
  static std::vector<int> retired;
  retired.push_back(fd);
}

}  // namespace

LockOutcome DescriptorFile::Lock(LockMode mode, const std::string& path) {
  LockOutcome outcome;
  // Waiting for the lock may take as long as another run's save, which can put a new file at path
  // meanwhile. So the identity is compared after the lock is held, and on a difference the loop
  // changes to the new file and locks that one in turn.
  for (;;) {
    while (flock(fd_, FlockMode(mode)) != 0 && errno == EINTR) {
    }
    lock_ = mode;
    struct stat mine {}, onDisk {};
    // With no path to compare, or nothing found at it, the locked file is kept and atPath is not
    // set.
    if (path.empty() || fstat(fd_, &mine) != 0 || stat(path.c_str(), &onDisk) != 0) return outcome;
    if (mine.st_dev == onDisk.st_dev && mine.st_ino == onDisk.st_ino) {
      outcome.atPath = true;
      StatusOf(mine, outcome.status);
      return outcome;
    }
    // The new file is opened with the access mode of the old, so a handle for reading stays one
    // for reading.
    int flags = fcntl(fd_, F_GETFL) & O_ACCMODE;
    int err = 0;
    int fresh = OpenRegular(path, flags, 0, err);
    if (fresh < 0) return outcome;
    outcome.moved = true;
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    RetireDescriptor(fd_);
    lock_ = LockMode::kNone;
    fd_ = fresh;
    // The position is carried over, since callers hold the same object and do not see the
    // descriptor change.
    if (pos > 0) lseek(fd_, pos, SEEK_SET);
  }
}

void DescriptorFile::SetLock(LockMode mode) {
  flock(fd_, FlockMode(mode));
  lock_ = mode;
}

std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, Opening how, HostError& error,
                                          PathStatus* opened) {
  int flags = O_RDWR;
  mode_t mode = 0;
  switch (how) {
    case Opening::kRead: flags = O_RDONLY; break;
    case Opening::kReadWrite: break;
    // A link as the last component then fails with ELOOP, reported as kLinkLoop.
    case Opening::kReadWriteNoLink: flags |= O_NOFOLLOW; break;
    case Opening::kCreateOrTruncate:
      flags |= O_CREAT | O_TRUNC;
      mode = 0666;
      break;
  }
  int err = 0;
  const int fd = OpenRegular(path, flags, mode, err, opened);
  if (fd < 0) {
    error = HostErrorOf(err);
    return nullptr;
  }
  error = HostError::kNone;
  return std::make_unique<DescriptorFile>(fd);
}

std::unique_ptr<OpenFile> OpenNullDevice() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<DescriptorFile>(fd);
}

std::unique_ptr<OpenFile> TakeLockFile(const std::string& path) {
  int err = 0;
  const int fd = OpenRegular(path, O_RDWR | O_CREAT, 0600, err);
  if (fd < 0) return nullptr;
  auto file = std::make_unique<DescriptorFile>(fd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Polls every millisecond for about a second instead of blocking, so a stuck holder cannot hang
  // the caller. On giving up, file closes the descriptor; on success the lock lasts as long as the
  // returned object.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return file;
}

uint32_t NewFilePermissions() {
  // The mask can be read through umask only by setting it, hence the second call to put it back. A
  // mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

TemporaryFile::TemporaryFile(const std::string& target, const PathStatus* follows)
    : target_(target),
      follows_(follows ? InodeTag(static_cast<dev_t>(follows->device), static_cast<ino_t>(follows->inode))
                       : std::string(kTagSize, '0')) {
  int fd = OpenUnnamed(DirectoryOf(target));
  if (fd < 0) {
    // A file system without unnamed files: the name of mkostemp is no
    // leftover's, since it does not carry the inode's.
    std::string made = DirectoryOf(target) + "." + BaseOf(target) + ".XXXXXX";
    fd = mkostemp(made.data(), O_CLOEXEC);
    // file_ stays empty here, and Fill and SetOwner dereference it, so a caller has to check for
    // that first.
    if (fd < 0) return;
    path_ = made;
  }
  file_ = std::make_unique<DescriptorFile>(fd);
  // Locked before Fill gives it the tagged name, so that other runs which find that name also find
  // the lock.
  file_->SetLock(LockMode::kExclusive);
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is deleted first. Moving file_ out of other then turns other's Remove
    // into a no-op, so one object answers for the file.
    Remove();
    target_ = std::move(other.target_);
    path_ = std::move(other.path_);
    follows_ = std::move(other.follows_);
    file_ = std::move(other.file_);
    filled_ = other.filled_;
  }
  return *this;
}

bool TemporaryFile::Fill(std::string_view bytes, uint32_t permissions) {
  const int fd = DescriptorOf(*file_);
  if (!WriteAll(fd, bytes)) {
    // Leftovers of killed saves may hold the room this one needs.
    if (!DiskFull() || !RemoveStaleTemporaries(DirectoryOf(target_), BaseOf(target_)) ||
        ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, bytes))
      return false;
  }
  // Permissions are set before the tagged name appears, so whoever finds the file by that name
  // gets it with its final content and mode.
  if (fchmod(fd, permissions) != 0) return false;
  struct stat st {};
  filled_.reset();
  if (fstat(fd, &st) == 0) StatusOf(st, filled_.emplace());
  // Whole now: another run may read it while its save goes on.
  const std::string tag = filled_ ? InodeTag(st.st_dev, st.st_ino) : std::string(kTagSize, '0');
  const std::string named = DirectoryOf(target_) + "." + BaseOf(target_) + "." + tag + follows_;
  // An unnamed file gets its first name by a link; one made by mkostemp trades its provisional
  // name for the tagged one.
  if (path_.empty() ? !LinkUnnamed(fd, named) : ::rename(path_.c_str(), named.c_str()) != 0) return false;
  path_ = named;
  return true;
}

void TemporaryFile::SetOwner(uint32_t owner, uint32_t group) {
  (void)!fchown(DescriptorOf(*file_), owner, group);
}

HostError TemporaryFile::PlaceNew(const std::string& target) {
  // Tries three ways in turn: a rename that refuses to replace, a hard link with the old name
  // removed after it, and last a lookup followed by a plain rename.
  if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return HostError::kNone;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return LastHostError();
  // A file system without it: a hard link does not replace either.
  if (link(path_.c_str(), target.c_str()) == 0) {
    unlink(path_.c_str());
    return HostError::kNone;
  }
  if (errno == EEXIST) return HostError::kExists;
  struct stat st {};
  // Reached when the link failed for another reason, such as a file system without hard links.
  if (lstat(target.c_str(), &st) == 0) return HostError::kExists;
  return rename(path_.c_str(), target.c_str()) == 0 ? HostError::kNone : LastHostError();
}

// The rename swaps the name in one step. Those who have the old file open keep the old inode,
// which is the difference DescriptorFile::Lock looks for.
bool TemporaryFile::PlaceOver(const std::string& target) { return rename(path_.c_str(), target.c_str()) == 0; }

// Also ends this object's duty to delete: with file_ empty, Remove returns at once.
std::unique_ptr<OpenFile> TemporaryFile::Keep() { return std::move(file_); }

void TemporaryFile::Remove() {
  if (!file_) return;
  // Closing is enough for a file that was never named, since it vanishes with its last descriptor;
  // a named one has to be unlinked too.
  file_.reset();
  if (!path_.empty()) unlink(path_.c_str());
}

bool IsTemporaryName(std::string_view name, std::string_view base) {
  // The length is compared first, which makes the indexing below valid. For base "A.TXT" a name
  // must have 5 + 2 + 32 = 39 characters.
  return name.size() == base.size() + 2 + kTemporarySuffix && name[0] == '.' &&
         name.substr(1, base.size()) == base && name[base.size() + 1] == '.';
}

bool RemoveStaleTemporary(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Only a file that carries the name of its own inode is one of ours, and
  // a save still under way holds it locked.
  struct stat st {}, there {};
  // The order counts: the lock is taken first, and then lstat confirms that the path still names
  // the locked inode, as it may have been renamed or replaced since the open.
  const bool removed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       OwnTag(BaseOf(path)) == InodeTag(st.st_dev, st.st_ino) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       lstat(path.c_str(), &there) == 0 && there.st_ino == st.st_ino && there.st_dev == st.st_dev &&
                       unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool RemoveStaleTemporaries(const std::string& dir, std::string_view base) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool removed = false;
  while (const dirent* e = readdir(d)) {
    // dir must end in a slash, as DirectoryOf returns it. A true result tells Fill that room may
    // have been freed and a second try is worthwhile.
    if (IsTemporaryName(e->d_name, base) && RemoveStaleTemporary(dir + e->d_name)) removed = true;
  }
  closedir(d);
  return removed;
}

bool Claim(OpenFile& file, bool wait) {
  // A write lock needs a descriptor open for writing. It belongs to the open file description, so
  // a second open of the same file conflicts even within one process.
  struct flock range = ClaimRange(F_WRLCK);
  int rc = 0;
  while ((rc = fcntl(DescriptorOf(file), wait ? F_OFD_SETLKW : F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

void Unclaim(OpenFile& file) {
  struct flock range = ClaimRange(F_UNLCK);
  fcntl(DescriptorOf(file), F_OFD_SETLK, &range);
}

namespace {

bool ClaimedByAnother(int fd) {
  struct flock range = ClaimRange(F_WRLCK);
  // F_OFD_GETLK overwrites range with a conflicting lock, or sets l_type to F_UNLCK when there is
  // none. A claim made through fd itself does not conflict, and a failed query counts as
  // unclaimed.
  return fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

}  // namespace

bool ClaimedByAnother(const OpenFile& file) { return ClaimedByAnother(DescriptorOf(file)); }

bool HeldBySave(const OpenFile& file) { return HeldBySave(DescriptorOf(file)); }

std::unique_ptr<OpenFile> PendingSuccessor(const std::string& dir, std::string_view base, const OpenFile& file) {
  std::unique_ptr<OpenFile> newest;
  int at = DescriptorOf(file);
  std::vector<std::string> names;  // read once, when a save follows file at all
  bool listed = false;
  // Each round goes one save further. If A is claimed, and B's name ends in A's tag and B is
  // claimed in turn, C following B is looked for; with C unclaimed, C is returned. An unclaimed
  // start gives null.
  while (ClaimedByAnother(at)) {
    if (!listed) {
      listed = true;
      if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
          if (IsTemporaryName(e->d_name, base)) names.emplace_back(e->d_name);
        closedir(d);
      }
    }
    const std::string tag = TagOf(at);
    std::unique_ptr<OpenFile> next;
    for (const std::string& name : names) {
      if (FollowedTag(name) != tag) continue;
      int err = 0;
      int fd = OpenRegular(dir + name, O_RDWR | O_NOFOLLOW, 0, err);
      // Permissions may forbid writing; the content can still be read through this handle, though
      // Claim needs a writable one.
      if (fd < 0) fd = OpenRegular(dir + name, O_RDONLY | O_NOFOLLOW, 0, err);
      if (fd < 0) continue;
      // Skips leftovers of ended saves, which nobody holds locked, and files whose name does not
      // fit their inode.
      if (HeldTemporary(fd, name)) {
        next = std::make_unique<DescriptorFile>(fd);
        break;
      }
      ::close(fd);
    }
    // The claim's save has no whole content yet: what it follows is newest.
    if (!next) break;
    // The assignment closes the previous step's file, whose descriptor at still holds, so at has
    // to be renewed right after.
    newest = std::move(next);
    at = DescriptorOf(*newest);
  }
  return newest;
}

}  // namespace dos::host
