// Files: 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 57h, locking and whole-content
// replacement; "prn" is a pipe into the host's print command.
#include <memory>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/drive_map_internal.h"
#include "platform/posix/detached_process.h"
#include "platform/posix/link_target.h"
#include "platform/posix/open_file.h"
#include "platform/posix/path_status.h"
#include "platform/posix/print_pipe.h"
#include "platform/process_internal.h"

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

// Whether the directory that holds hostPath lies on the drive whose host
// root is root, as the host resolves both: a link among the directories may
// lead anywhere.
bool OnDrive(const std::string& hostPath, const std::string& root) {
  const std::string dir = host::RealPath(hostPath.substr(0, hostPath.rfind('/') + 1));
  if (dir.empty()) return false;
  const std::string top = host::RealPath(root);
  if (top.empty()) return false;
  const std::string_view d(dir), t(top);
  if (t == "/") return true;
  return d == t || (d.size() > t.size() && d.starts_with(t) && d[t.size()] == '/');
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Temporary files of saves that were killed before their rename (a save
// under way holds its own locked).  True when one was removed.  `before` is
// a listing of dir that was current before this save made its own temporary
// file: a leftover is older than that, so the names need not be read again.
bool RemoveStaleTemporaries(const std::string& dir, const std::string& base, const host::Listing* before) {
  if (!before) return host::RemoveStaleTemporaries(dir, base);
  bool removed = false;
  for (const auto& e : before->entries) {
    if (host::IsTemporaryName(e.host, base) && host::RemoveStaleTemporary(dir + std::string(e.host))) removed = true;
  }
  return removed;
}

uint64_t Mix(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= 1099511628211ULL;
  }
  return h;
}

// No change time: a rename sets it.  Every save makes a new file, and a
// write by another program changes the modification time.
uint64_t Identity(const host::PathStatus& st) {
  constexpr int64_t kSecond = 1'000'000'000;
  const int64_t seconds = st.modified / kSecond - (st.modified % kSecond < 0 ? 1 : 0);
  const int64_t nanoseconds = st.modified - seconds * kSecond;
  uint64_t h = 14695981039346656037ULL;
  for (uint64_t v : {st.device, st.inode, st.size, static_cast<uint64_t>(seconds), static_cast<uint64_t>(nanoseconds)})
    h = Mix(h, v);
  return h;
}

}  // namespace

struct File::Pending {
  host::TemporaryFile temp;  // the new content, locked as the file was
  std::string target;        // the name it takes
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
    file_ = std::move(other.file_);
    hostPath_ = std::move(other.hostPath_);
    ownDrive_ = std::move(other.ownDrive_);
    followsSave_ = other.followsSave_;
    followed_ = other.followed_;
    fresh_ = std::exchange(other.fresh_, false);
    openedDevice_ = other.openedDevice_;
    openedInode_ = other.openedInode_;
    openedSize_ = other.openedSize_;
    openedIdentity_ = other.openedIdentity_;
    held_ = std::move(other.held_);
  }
  return *this;
}

uint16_t File::Open(std::string_view path, Access access, Reach reach) {
  Close();
  if (IsPrinter(path)) {
    if (PrintCommand().empty()) return kFileNotFound;
    file_ = host::OpenNullDevice();
    hostPath_.clear();
    return file_ ? kOk : kAccessDenied;
  }
  std::string hp, root;
  if (uint16_t e = HostFile(path, false, hp, &root); e != kOk) return e;
  host::Opening how = access == Access::kRead ? host::Opening::kRead : host::Opening::kReadWrite;
  const bool guarded = reach == Reach::kOwnDrive && access == Access::kReadWrite;
  if (guarded) {
    if (!OnDrive(hp, root)) return kAccessDenied;
    how = host::Opening::kReadWriteNoLink;
  }
  host::HostError err{};
  host::PathStatus opened;
  file_ = host::OpenRegularFile(hp, how, err, &opened);
  if (!file_) return guarded && err == host::HostError::kLinkLoop ? uint16_t{kAccessDenied} : host::DosError(err);
  hostPath_ = hp;
  if (guarded) ownDrive_ = root;
  fresh_ = true;
  openedDevice_ = opened.device;
  openedInode_ = opened.inode;
  openedSize_ = opened.size;
  openedIdentity_ = Identity(opened);
  return kOk;
}

uint16_t File::Create(std::string_view path) {
  Close();
  if (IsPrinter(path)) {
    const std::string cmd = PrintCommand();
    if (cmd.empty()) return kFileNotFound;
    switch (host::StartPrintCommand(cmd, file_)) {
      case host::PrintStart::kNoPipe: return kTooManyOpenFiles;
      case host::PrintStart::kNotStarted: return kFileNotFound;
      case host::PrintStart::kStarted: break;
    }
    hostPath_.clear();
    return kOk;
  }
  std::string hp;
  if (uint16_t e = HostFile(path, true, hp); e != kOk) return e;
  host::HostError err{};
  file_ = host::OpenRegularFile(hp, host::Opening::kCreateOrTruncate, err);
  if (!file_) return host::DosError(err);
  hostPath_ = hp;
  host::ForgetListings();
  return kOk;
}

uint16_t File::CreateWhole(std::string_view path, const void* buf, size_t count, Reach reach) {
  Close();
  std::string hp, root;
  if (uint16_t e = HostFile(path, true, hp, &root); e != kOk) return e;
  const bool guarded = reach == Reach::kOwnDrive;
  const std::string target = guarded ? hp : host::LinkTarget(hp);
  host::PathStatus st;
  if (host::GetPathStatus(target, st, false) == host::HostError::kNone) return kFileExists;
  if (guarded && !OnDrive(hp, root)) return kAccessDenied;
  host::TemporaryFile temp(target);
  if (!temp.Made()) return kAccessDenied;
  const std::string_view bytes(static_cast<const char*>(buf), count);
  if (!temp.Fill(bytes, host::NewFilePermissions()) || !temp.file().Sync()) return kWriteFault;
  if (const host::HostError err = temp.PlaceNew(target); err != host::HostError::kNone)
    return err == host::HostError::kExists ? uint16_t{kFileExists} : uint16_t{kWriteFault};
  file_ = temp.Keep();
  file_->SetLock(host::LockMode::kNone);
  hostPath_ = hp;
  if (guarded) ownDrive_ = root;
  host::ForgetListings();
  return kOk;
}

void File::Close() {
  if (!file_) return;
  FinishSave();
  file_.reset();  // waits for the print command behind "prn"
  hostPath_.clear();
  ownDrive_.clear();
  followsSave_ = false;
  fresh_ = false;
  held_.reset();
}

bool File::IsOpen() const { return file_ != nullptr; }

uint16_t File::Seek(uint32_t offset) {
  FinishSave();
  if (!file_) return kInvalidHandle;
  return host::DosError(file_->Seek(offset));
}

uint16_t File::Size(uint32_t& size) {
  FinishSave();
  size = 0;
  host::PathStatus st;
  if (!file_) return kInvalidHandle;
  if (fresh_) {
    size = openedSize_ > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(openedSize_);
    return kOk;
  }
  if (const host::HostError err = file_->Status(st); err != host::HostError::kNone) return host::DosError(err);
  size = st.size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.size);
  return kOk;
}

uint16_t File::Read(void* buf, size_t count, size_t& done) {
  FinishSave();
  done = 0;
  if (!file_) return kInvalidHandle;
  // What was read before an error counts as read.
  return file_->Read(buf, count, done) != host::HostError::kNone && done == 0 ? kReadFault : kOk;
}

uint16_t File::ReadAt(uint32_t offset, void* buf, size_t count, size_t& done) {
  FinishSave();
  done = 0;
  if (!file_) return kInvalidHandle;
  return file_->ReadAt(offset, buf, count, done) != host::HostError::kNone && done == 0 ? kReadFault : kOk;
}

uint16_t File::Write(const void* buf, size_t count, size_t& done) {
  FinishSave();
  fresh_ = false;
  held_.reset();
  done = 0;
  if (!file_) return kInvalidHandle;
  if (count == 0) return Truncate();
  const host::HostError err = file_->Write(buf, count, done);
  if (err == host::HostError::kNone || done > 0) return kOk;
  return err == host::HostError::kBadHandle ? kAccessDenied : kWriteFault;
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
  fresh_ = false;
  held_.reset();
  if (!file_) return kInvalidHandle;
  uint64_t pos = 0;
  if (const host::HostError err = file_->Position(pos); err != host::HostError::kNone) return host::DosError(err);
  return file_->CutAt(pos) == host::HostError::kNone ? kOk : kAccessDenied;
}

uint16_t File::GetTime(int64_t& stamp) {
  FinishSave();
  host::PathStatus st;
  if (!file_) return kInvalidHandle;
  if (const host::HostError err = file_->Status(st); err != host::HostError::kNone) return host::DosError(err);
  stamp = st.modified;
  return kOk;
}

uint16_t File::SetTime(int64_t stamp) {
  FinishSave();
  fresh_ = false;
  held_.reset();
  if (!file_) return kInvalidHandle;
  return host::DosError(file_->SetModified(stamp));
}

void File::Lock(bool exclusive) {
  FinishSave();
  held_.reset();
  if (!file_ || hostPath_.empty() || host::State().changesNothing) return;
  if (!exclusive) {
    if (followsSave_) return;
    // Onto the file now at the path, without a lock.  One opened and not
    // yet locked holds none, and where it is still at the path there is
    // nothing to move.
    host::PathStatus there;
    if (fresh_ && (host::GetPathStatus(hostPath_, there) != host::HostError::kNone ||
                   there.device != openedDevice_ || there.inode != openedInode_))
      fresh_ = false;
    if (!fresh_) file_->Lock(host::LockMode::kNone, hostPath_);
    if (!host::ClaimedByAnother(*file_)) return;
    const std::string target = SaveTarget();
    if (target.empty()) return;
    if (auto newest = host::PendingSuccessor(DirectoryOf(target), BaseOf(target), *file_)) {
      host::PathStatus st;
      if (newest->Status(st) != host::HostError::kNone) return;
      file_ = std::move(newest);
      fresh_ = false;
      followsSave_ = true;
      followed_ = Identity(st);
    }
    return;
  }
  fresh_ = false;
  // A save under way is followed by one save at most, which waits for it
  // only when it renames.  Its content may also have been replaced already
  // by a run that read it from the disk.
  if (followsSave_ && host::Claim(*file_) && (host::HeldBySave(*file_) || AtPath())) return;
  // Another run's save follows the same content, or this run read the file
  // on disk: a save that follows it is waited for (it needs only its sync
  // and rename), and so is the file that comes of it.  A lock on a replaced
  // file would let two saves run at once.
  followsSave_ = false;
  for (;;) {
    host::Claim(*file_, true);
    const host::LockOutcome locked = file_->Lock(host::LockMode::kExclusive, hostPath_);
    if (!locked.moved) {
      // Claimed and locked, and no save of KYP replaces it while both are
      // held: what the lock saw at the path is what a save asks next.
      if (locked.atPath) held_ = std::make_unique<host::PathStatus>(locked.status);
      return;
    }
    // No lock is held while a claim is waited for.
    file_->SetLock(host::LockMode::kNone);
  }
}

void File::Unlock() {
  held_.reset();
  if (!file_) return;
  // A load of a file opened just now took nothing to give back.
  if (std::exchange(fresh_, false) && !pending_) return;
  // The lock goes with the rename, not before it.
  if (pending_) {
    pending_->unlockAfter = true;
    return;
  }
  host::Unclaim(*file_);
  file_->SetLock(host::LockMode::kNone);
}

uint64_t File::Version() {
  host::PathStatus st;
  if (pending_) {
    // What the file on disk is once the save is finished.
    if (const host::PathStatus* filled = pending_->temp.Filled()) return Identity(*filled);
    if (pending_->temp.file().Status(st) != host::HostError::kNone) return 0;
  } else if (held_) {
    return Identity(*held_);
  } else if (!file_ || file_->Status(st) != host::HostError::kNone) {
    return 0;
  } else if (!followsSave_ && !hostPath_.empty()) {
    // The content read is the open file's; when another run has replaced
    // it meanwhile (a load takes no lock), the file on disk is told.
    host::PathStatus there;
    if (host::GetPathStatus(hostPath_, there) != host::HostError::kNone) return 0;
    if (there.device != st.device || there.inode != st.inode) st = there;
  }
  return Identity(st);
}

uint64_t File::ReadVersion() {
  // A file opened just now was read as it was opened: a save that replaced
  // it since is told by the next Version().
  return fresh_ ? openedIdentity_ : Version();
}

bool File::AtPath() const {
  host::PathStatus mine, there;
  return file_->Status(mine) == host::HostError::kNone &&
         host::GetPathStatus(hostPath_, there) == host::HostError::kNone && mine.device == there.device &&
         mine.inode == there.inode;
}

// The temporary file must be made beside the file itself, so a link is
// followed; a link among the directories above leads to the same place.  On
// a drive that is not trusted the entry itself is replaced instead, and only
// while it is on that drive.
std::string File::SaveTarget() const {
  if (!ownDrive_.empty()) return OnDrive(hostPath_, ownDrive_) ? hostPath_ : std::string();
  host::PathStatus ls;
  if (host::GetPathStatus(hostPath_, ls, false) == host::HostError::kNone && !ls.link) return hostPath_;
  const std::string target = host::RealPath(hostPath_);
  return target.empty() ? host::LinkTarget(hostPath_) : target;
}

uint16_t File::ReplaceContent(const void* buf, size_t count, bool finishAtEnd) {
  if (uint16_t e = FinishSave(); e != kOk) return e;
  fresh_ = false;
  if (!file_ || hostPath_.empty()) return kInvalidHandle;
  const std::string target = SaveTarget();
  if (target.empty()) return kAccessDenied;
  host::PathStatus st;
  if (held_) {
    st = *held_;
  } else if (const host::HostError err = file_->Status(st); err != host::HostError::kNone) {
    return host::DosError(err);
  }
  held_.reset();
  const std::string_view bytes(static_cast<const char*>(buf), count);
  auto pending = std::make_unique<Pending>();
  pending->dir = DirectoryOf(target);
  pending->base = BaseOf(target);
  pending->before = host::CurrentListing(pending->dir);
  pending->temp = host::TemporaryFile(target, &st);
  // The directory cannot take a new file: nothing is written, since a
  // write in place could be cut short half done.
  if (!pending->temp.Made()) return kAccessDenied;
  if (!pending->temp.Fill(bytes, st.permissions)) return kWriteFault;
  pending->temp.SetOwner(st.owner, st.group);
  pending->target = target;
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
  if (!p->temp.file().Sync()) {
    p->temp.Remove();
    if (p->unlockAfter) Unlock();
    return kWriteFault;
  }
  if (followsSave_) {
    // What this content follows is at the path once its own save is done:
    // wait for that, then hold the file there.  A save that did not come
    // through, or a write by another program since, takes this one with it.
    host::PathStatus now;
    file_->Lock(host::LockMode::kExclusive, hostPath_);
    followsSave_ = false;
    if (file_->Status(now) != host::HostError::kNone || Identity(now) != followed_) {
      p->temp.Remove();
      if (p->unlockAfter) Unlock();
      return kAccessDenied;
    }
  }
  if (!p->temp.PlaceOver(p->target)) {
    p->temp.Remove();
    if (p->unlockAfter) Unlock();
    return kWriteFault;
  }
  // No sync of the directory: a rename lost to a power cut leaves the old
  // content, which is whole; the new content was synced before the rename.
  file_ = p->temp.Keep();
  if (p->unlockAfter) Unlock();
  // The lock is given back first: removing leftovers keeps no run waiting.
  std::shared_ptr<const host::Listing> before = p->before;
  if (RemoveStaleTemporaries(p->dir, p->base, before.get())) before.reset();
  host::NoteReplaced(p->dir, p->base, before != nullptr);
  return kOk;
}

void File::AbandonSave() {
  if (!pending_) return;
  // Closed without unlocking: the lock stays with the process that
  // finishes the save, which shares these files.
  pending_->temp.Keep().reset();
  pending_.reset();
  file_->ForgetLock();
  if (savedAtEnd == this) savedAtEnd = nullptr;
}

namespace host {

void FinishSavesAtEnd(bool inBackground) {
  File* file = savedAtEnd;
  if (!file) return;
  if (inBackground && RunDetached({file->file_.get(), &file->pending_->temp.file()}, [file] { file->FinishSave(); })) {
    file->AbandonSave();
    return;
  }
  file->FinishSave();
}

void DropSavesAtEnd() {
  File* file = savedAtEnd;
  if (!file) return;
  savedAtEnd = nullptr;
  const std::unique_ptr<File::Pending> p = std::move(file->pending_);
  p->temp.Remove();
  if (p->unlockAfter) file->Unlock();
}

}  // namespace host

}  // namespace dos
