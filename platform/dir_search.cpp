// Directory listings and directory edits: 4Eh/4Fh, 4300h, 39h, 3Ah, 56h.
#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/drive_map_internal.h"
#include "platform/posix/directory_ops.h"
#include "platform/posix/path_status.h"

namespace dos {

namespace {

// Tells the attributes from the listing entry alone, without asking the host. Read-only is
// therefore not among them: DirSearch::ReadOnly looks that up on demand.
uint8_t AttributesOf(const host::DirEntry& e) {
  uint8_t attr = e.isDir ? kDirectory : 0;
  if (!e.host.empty() && e.host[0] == '.') attr |= kHidden;
  return attr;
}

// Keeps the stored current directories valid after a directory under them
// was renamed or removed.
void MoveCurrentDirectories(int drive, const std::vector<std::string>& from,
                            const std::vector<std::string>* to) {
  auto& s = host::State();
  auto& cur = s.drives[drive].current;
  // Only a current directory at `from` or below it is affected; a shorter or different path stays
  // as it is.
  if (cur.size() < from.size() || !std::equal(from.begin(), from.end(), cur.begin())) return;
  std::vector<std::string> moved;
  if (to) {
    moved = *to;
    // Renaming a to z with a\b current gives z followed by the tail b. The result is built aside
    // because the tail is read from cur itself.
    moved.insert(moved.end(), cur.begin() + static_cast<ptrdiff_t>(from.size()), cur.end());
  } else {
    // After a removal the parent becomes current. `from` must not be empty here, which
    // RemoveDirectory ensures by refusing roots.
    moved.assign(from.begin(), from.end() - 1);
  }
  cur = moved;
  if (drive == s.currentDrive) host::FollowCurrentDrive();
}

}  // namespace

// Matches without regard to case, remembering only the latest '*': on a mismatch that star takes
// one more character and matching resumes after it. "*.*" also matches names without a dot.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // Means names without an extension; matched literally, it would ask for a dot at the end.
  if (pattern == "*.") return name.find('.') == std::string_view::npos;
  std::string p = host::FoldCase(pattern), n = host::FoldCase(name);
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      // With "*.txt" and "a.b.txt", the first dot matches but 't' meets 'b', so the star grows
      // until the second dot fits.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Only stars may be left over, as they match nothing too: "a*" matches "a", but "a?" does not.
  return pi == p.size();
}

struct DirSearch::Impl {
  std::string dir;  // host directory
  // Shared ownership keeps the entries alive for `matches` and `last`, even when the caches drop
  // this listing during the search.
  std::shared_ptr<const host::Listing> listing;
  std::vector<size_t> matches;  // indices into the listing
  size_t next = 0;
  const host::DirEntry* last = nullptr;  // the entry Next() gave last
};

DirSearch::DirSearch() : impl_(std::make_unique<Impl>()) {}
DirSearch::~DirSearch() = default;
// A search moved from has no Impl left, so it may only be assigned to or destroyed.
DirSearch::DirSearch(DirSearch&&) noexcept = default;
DirSearch& DirSearch::operator=(DirSearch&&) noexcept = default;

uint16_t DirSearch::First(std::string_view pattern, uint8_t attrMask, FindData& out) {
  // Everything is reset before the first possible failure, so that Next after a failed First finds
  // no more files. `last` points into the old listing and has to go with it.
  impl_->matches.clear();
  impl_->listing.reset();
  impl_->next = 0;
  impl_->last = nullptr;
  // Splits after the last separator or drive colon: "c:\a\*.txt" gives "c:\a\" and "*.txt", while
  // "c:*.*" gives "c:" and "*.*".
  size_t cut = pattern.size();
  while (cut > 0 && !host::IsSeparator(pattern[cut - 1]) && pattern[cut - 1] != ':') --cut;
  std::string_view mask = pattern.substr(cut);
  if (mask.empty()) return kNoMoreFiles;
  // Scratch space kept between searches: a scan starts one per directory.
  thread_local std::string dirPart;
  thread_local host::Resolved r;
  dirPart = pattern.substr(0, cut);
  // With no directory part, or a drive alone, '.' stands for the current directory there.
  if (dirPart.empty() || dirPart.back() == ':') dirPart += '.';
  host::Resolve(dirPart, r);
  if (!r.mapped) return kInvalidDrive;
  if (!r.Complete() || r.DosPathSize() > host::kDirectoryPathMax) return kPathNotFound;
  r.HostPathInto(impl_->dir);
  const bool onlyDirs = (attrMask & kOnlyDirectories) != 0;
  auto listing = onlyDirs ? host::ListDirectories(impl_->dir) : host::ListDirectory(impl_->dir);
  // With no components below the drive, the directory missing is the drive's own root, so the
  // drive counts as invalid.
  if (listing->statFailed) return r.host.empty() ? kInvalidDrive : kPathNotFound;
  if (listing->error != host::HostError::kNone)
    return listing->error == host::HostError::kNotDirectory ? kPathNotFound : kNotReady;
  host::RememberWalk(r, listing);
  const uint8_t special = kHidden | kSystem | kDirectory;
  impl_->matches.reserve(listing->entries.size());
  for (size_t k = 0; k < listing->entries.size(); ++k) {
    const host::DirEntry& e = listing->entries[k];
    uint8_t attr = AttributesOf(e);
    // Drops an entry with a special attribute the mask does not ask for; plain files pass under
    // any mask. Files are tested for separately because ListDirectories may return a full listing.
    if ((attr & special & ~attrMask) != 0 || (onlyDirs && !e.isDir)) continue;
    if (MatchesPattern(mask, e.dos)) impl_->matches.push_back(k);
  }
  impl_->listing = std::move(listing);
  return Next(out);
}

uint16_t DirSearch::Next(FindData& out) {
  if (impl_->next >= impl_->matches.size()) return kNoMoreFiles;
  const host::DirEntry& e = impl_->listing->entries[impl_->matches[impl_->next++]];
  out.attr = AttributesOf(e);
  out.name = e.dos;
  impl_->last = &e;
  return kOk;
}

// Asks the host at the time of the call about the entry last returned; before any entry was
// returned the answer is false.
bool DirSearch::ReadOnly() const {
  if (!impl_->last) return false;
  return !host::MayAccess(host::JoinHost(impl_->dir, {impl_->last->host}), host::Access::kWrite);
}

std::string DirSearch::LongName() const {
  std::string name;
  if (impl_->last) Utf8ToCp437(impl_->last->host, name);
  return name;
}

uint16_t GetAttributes(std::string_view path, uint8_t& attr) {
  host::Resolved r = host::Resolve(path);
  if (!r.mapped) return kInvalidDrive;
  // More than the last component is missing: for c:\no\where none of two exist, 0 + 1 < 2. For
  // c:\nothere 0 + 1 < 1 fails, and the next test reports the file as not found.
  if (r.existing + 1 < r.host.size()) return kPathNotFound;
  if (!r.Complete()) return kFileNotFound;
  std::string hp = r.HostPath();
  host::PathStatus st;
  if (uint16_t e = host::DosError(host::GetPathStatus(hp, st)); e != kOk) return e;
  attr = st.directory ? kDirectory : 0;
  if (!r.host.empty() && r.host.back()[0] == '.') attr |= kHidden;
  if (!host::MayAccess(hp, host::Access::kWrite)) attr |= kReadOnly;
  return kOk;
}

uint16_t MakeDirectory(std::string_view path) {
  host::Resolved r = host::Resolve(path);
  if (r.Complete() && r.mapped && !r.host.empty()) return kAccessDenied;  // exists
  if (uint16_t e = host::CheckNewName(r); e != kOk) return e;
  if (uint16_t e = host::DosError(host::MakeHostDirectory(r.HostPath())); e != kOk) return e;
  // Needed even though listings are checked against the directory: under a trust they are returned
  // without a check as long as the generation stands, and this raises it.
  host::ForgetListings();
  return kOk;
}

uint16_t RemoveDirectory(std::string_view path) {
  host::Resolved r = host::Resolve(path);
  if (!r.mapped) return kInvalidDrive;
  if (!r.Complete() || r.DosPathSize() > host::kDirectoryPathMax) return kPathNotFound;
  if (r.host.empty()) return kAccessDenied;  // a root
  std::string hp = r.HostPath();
  host::PathStatus st;
  if (host::GetPathStatus(hp, st, false) != host::HostError::kNone || !st.directory) return kPathNotFound;
  if (uint16_t e = host::DosError(host::RemoveHostDirectory(hp)); e != kOk) return e;
  host::ForgetListings();
  // Comes after the removal, so that a refused one leaves the current directory alone.
  MoveCurrentDirectories(r.drive, r.host, nullptr);
  return kOk;
}

uint16_t Rename(std::string_view from, std::string_view to) {
  host::Resolved a = host::Resolve(from);
  if (!a.mapped) return kInvalidDrive;
  if (a.existing + 1 < a.host.size()) return kPathNotFound;
  if (!a.Complete()) return kFileNotFound;
  if (a.host.empty()) return kAccessDenied;
  host::Resolved b = host::Resolve(to);
  if (!b.mapped || b.host.empty()) return kPathNotFound;
  if (a.DosPathSize() > host::kDirectoryPathMax) return kPathNotFound;
  // Within one directory only.
  host::PathStatus pa, pb;
  if (b.existing + 1 < b.host.size()) return kPathNotFound;
  if (host::GetPathStatus(a.HostPath(a.host.size() - 1), pa) != host::HostError::kNone ||
      host::GetPathStatus(b.HostPath(b.host.size() - 1), pb) != host::HostError::kNone)
    return kPathNotFound;
  // Compared by device and inode, so that two different paths to one directory still count as the
  // same.
  if (pa.device != pb.device || pa.inode != pb.inode) return kAccessDenied;
  const bool sameEntry = b.Complete() && b.host.back() == a.host.back();
  if (b.Complete() && !sameEntry) return kAccessDenied;  // never replaces
  // The new name as typed: the entry itself found under it is a change of
  // case, or of its alias for its spelling.
  std::string newName = sameEntry ? Cp437TextToUtf8(host::LastComponent(to)) : b.host.back();
  if (sameEntry && !host::IsNewHostName(newName)) return kPathNotFound;
  // For the entry itself this verdict is passed over, as its new spelling was already judged
  // above.
  if (uint16_t e = host::CheckNewName(b); e != kOk && !sameEntry) return e;
  std::string src = a.HostPath(), dst = a.HostPath(a.host.size() - 1);
  // Built on the source's parent path, so only the last component can differ from src.
  dst = host::JoinHost(dst, {newName});
  if (src == dst) return kAccessDenied;  // nothing would change
  if (uint16_t e = host::DosError(host::RenameWithoutReplacing(src, dst)); e != kOk) return e;
  host::ForgetListings();
  // The source's components with the last one exchanged: current directories at or below the old
  // path are rewritten with it. The root was refused above, so there is a last one.
  std::vector<std::string> renamed(a.host.begin(), a.host.end() - 1);
  renamed.push_back(newName);
  MoveCurrentDirectories(a.drive, a.host, &renamed);
  return kOk;
}

}  // namespace dos
