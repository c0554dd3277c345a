// An open host file: read, write, seek, status, its advisory lock, and the
// temporary file that replaces a file whole by a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/host_error.h"
#include "platform/posix/path_status.h"

// Paths are taken as NUL-terminated strings, which the callers hold already.
namespace dos::host {

enum class LockMode : uint8_t { kNone, kShared, kExclusive };

// What a Lock found: whether it moved onto another file, and the status of
// the file it locked as it was seen at the path (atPath), which a caller
// holding the lock need not ask again.
struct LockOutcome {
  bool moved = false;
  bool atPath = false;
  PathStatus status;
};

// Closed with the object; a file that feeds a started program (a print
// command) waits for that program when it is closed.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  // As many bytes as there are up to count, retrying after signals; done
  // says how many came before an error.
  virtual HostError Read(void* buf, size_t count, size_t& done) = 0;
  // The same from offset, leaving the position as it was.
  virtual HostError ReadAt(uint64_t offset, void* buf, size_t count, size_t& done) = 0;
  // Every byte, retrying after signals; done says how many went out before
  // an error.  A write into a program that has stopped reading fails.
  virtual HostError Write(const void* buf, size_t count, size_t& done) = 0;
  virtual HostError Seek(uint64_t offset) = 0;  // from the start
  virtual HostError Position(uint64_t& offset) = 0;
  // Ends the file at offset (a pipe has nothing to cut).
  virtual HostError CutAt(uint64_t offset) = 0;
  virtual HostError Status(PathStatus& status) = 0;
  virtual HostError SetModified(int64_t nanoseconds) = 0;  // since 1970
  virtual bool Sync() = 0;  // the content is on the disk

  // Waits for the lock until it is on the file now at path: another run may
  // have replaced that file meanwhile, and a lock on the old one protects
  // nothing, so the file at path is opened again and locked (at the same
  // position).  An empty path locks this file as it is; kNone only moves
  // onto the file at path.
  virtual LockOutcome Lock(LockMode mode, const std::string& path) = 0;
  virtual void SetLock(LockMode mode) = 0;  // this file as it is; kNone unlocks
  virtual LockMode Locked() const = 0;      // the mode last asked for
  // Another process sharing this file holds the lock now: it is no longer
  // ours to carry over, and closing here leaves it to that process.
  virtual void ForgetLock() = 0;
};

enum class Opening : uint8_t {
  kRead,
  kReadWrite,
  kReadWriteNoLink,    // a symbolic link at path is not followed (kLinkLoop)
  kCreateOrTruncate,   // for reading and writing, mode 0666 less the umask
};

// A regular file only: a FIFO or a device is refused (kDenied) without
// blocking on it.  nullptr and error when it cannot be opened; opened, when
// given, gets the status of the file opened.
std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, Opening how, HostError& error,
                                          PathStatus* opened = nullptr);
// The null device for reading: reads see an empty file, writes fail.
std::unique_ptr<OpenFile> OpenNullDevice();
// The lock file at path (made when missing, private to the user) locked
// exclusively, waiting up to a second while another process holds it;
// nullptr when it cannot be opened or locked in that time.
std::unique_ptr<OpenFile> TakeLockFile(const std::string& path);

// Permissions that a newly created file gets (0666 less the umask).
uint32_t NewFilePermissions();

// A file made beside a target to take its place.  It is locked exclusively
// from the start to its end, so that no other save takes it for a leftover,
// and it gets its name only once it is whole: "." + the target's name + "."
// + the tag of its own inode + the tag of the file whose content it follows
// (16 hex digits each).  A file that was not made so never carries the tag
// of its own inode, and only such a file is ever removed as a leftover.
// Removed with the object unless kept.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  // follows: the status of the file whose content this one replaces
  // (nullptr: none).
  explicit TemporaryFile(const std::string& target, const PathStatus* follows = nullptr);
  ~TemporaryFile() { Remove(); }
  TemporaryFile(TemporaryFile&&) noexcept = default;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;

  bool Made() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  OpenFile& file() { return *file_; }
  // Its status as Fill named it (nullptr: unknown): no later step of a save
  // changes its identity (device, inode, size, modification time).
  const PathStatus* Filled() const { return filled_ ? &*filled_ : nullptr; }

  // All bytes written, the permissions set and the file named; false when
  // one of them failed.  A disk that is full has the leftovers of the
  // target removed first.
  bool Fill(std::string_view bytes, uint32_t permissions);
  void SetOwner(uint32_t owner, uint32_t group);  // where allowed
  // Puts it at target unless an entry is there (kExists).
  HostError PlaceNew(const std::string& target);
  // Puts it at target in place of what is there.
  bool PlaceOver(const std::string& target);
  // After a placing: it is the target now, and the open file goes to the
  // caller.  Also to leave it to another process that shares it.
  std::unique_ptr<OpenFile> Keep();
  void Remove();  // closed and removed now

 private:
  std::string target_;
  std::string path_;  // empty while it has no name
  std::string follows_;  // the tag of the file it follows
  std::unique_ptr<OpenFile> file_;
  std::optional<PathStatus> filled_;
};

// One save at a time may follow a content with content of its own: it
// claims the file that holds it; false when another run holds the claim
// (or the file is not open for writing).  With wait, until that run's save
// is done.  The claim ends with Unclaim or when the file is closed
// everywhere.
bool Claim(OpenFile& file, bool wait = false);
void Unclaim(OpenFile& file);
bool ClaimedByAnother(const OpenFile& file);
// The save whose temporary file this is still holds it (is under way).
bool HeldBySave(const OpenFile& file);
// The content that file will have been replaced with once the saves under
// way are done, when that content is whole already: the named temporary
// file of base in dir that follows file (or, through others, what follows
// it), held by its save.  nullptr when no save follows file.
std::unique_ptr<OpenFile> PendingSuccessor(const std::string& dir, std::string_view base, const OpenFile& file);

// Whether name has the form of a TemporaryFile's name for a target named
// base (which alone proves nothing).
bool IsTemporaryName(std::string_view name, std::string_view base);
// Removes the file at path when it is a TemporaryFile's that no save holds
// (its save was killed before its rename); true when it was removed.
bool RemoveStaleTemporary(const std::string& path);
// The same for every temporary file of base in dir (dir ends with "/").
bool RemoveStaleTemporaries(const std::string& dir, std::string_view base);

}  // namespace dos::host
