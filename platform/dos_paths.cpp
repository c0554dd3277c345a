#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/drive_map_internal.h"

namespace dos {

namespace host {

namespace {

// Views the path being resolved or the names it was given: a walk lives
// no longer than they do.
struct Part {
  std::string_view text;
  bool isHost;  // a host name (from a current directory), else a DOS name
};

// Walks already made, by drive root and the parts walked: where they led
// and the identity of that directory when it was listed.  A walk that
// meets one whose directory is unchanged goes on from there instead of
// reading every level above it again.  The parent is checked too: its
// listing decides which entry the last name (an alias, say) stands for.
struct WalkEnd {
  std::string dir, parentDir;
  // The host name and the DOS name of each component, each ended by a NUL
  // (which no name holds): one string, as a scan remembers every directory.
  std::string names;
  DirIdentity identity, parentIdentity;
  uint64_t generation = 0;  // of the listings when remembered
};

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using WalkMap = std::unordered_map<std::string, WalkEnd, KeyHash, std::equal_to<>>;

WalkMap& Walks() {
  static WalkMap walks;
  return walks;
}

constexpr size_t kWalkLimit = 4096;

void AppendHost(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

void Remember(std::string_view key, const std::string& dir, const Resolved& r, const Listing& listing) {
  if (r.host.empty()) return;  // a root is found without a walk
  auto& walks = Walks();
  if (walks.size() >= kWalkLimit) walks.clear();
  WalkEnd& w = walks[std::string(key)];
  w.dir = dir;
  w.parentDir = r.walkedParent;
  size_t size = 0;
  for (size_t k = 0; k < r.host.size(); ++k) size += r.host[k].size() + r.dos[k].size() + 2;
  w.names.clear();
  w.names.reserve(size);
  for (size_t k = 0; k < r.host.size(); ++k) {
    w.names.append(r.host[k]).push_back('\0');
    w.names.append(r.dos[k]).push_back('\0');
  }
  w.identity = listing.identity;
  w.parentIdentity = r.walkedParentIdentity;
  w.generation = ListingGeneration();
}

bool StillStands(const std::string& dir, const DirIdentity& identity, std::shared_ptr<const Listing>& listing) {
  listing = ListDirectory(dir);
  return listing->error == 0 && identity.known && listing->identity == identity;
}

void AppendKey(std::string& key, const Part& p) {
  key += p.isHost ? '\1' : '\2';
  key += p.text;
  key += '\0';
}

Resolved Walk(int drive, const std::vector<Part>& parts) {
  const Drive& d = State().drives[drive];
  Resolved r;
  r.drive = drive;
  r.mapped = d.mapped;
  r.root = d.root;
  std::string dir = d.root;
  bool found = d.mapped && !d.real.empty();
  bool listed = found;  // every step so far was found in a listing
  // The first n parts are named by key.substr(0, ends[n]).
  std::string key;
  std::vector<size_t> ends;
  auto keyOf = [&](size_t n) { return std::string_view(key).substr(0, ends[n]); };
  std::shared_ptr<const Listing> known;
  size_t start = 0;
  if (found) {
    ends.reserve(parts.size() + 1);
    size_t keySize = d.root.size() + 1;
    for (const Part& p : parts) keySize += p.text.size() + 2;
    key.reserve(keySize);
    key = d.root;
    key += '\0';
    ends.push_back(key.size());
    for (const Part& p : parts) {
      AppendKey(key, p);
      ends.push_back(key.size());
    }
    const bool trusted = ListingsTrusted();
    for (size_t n = parts.size(); n > 0; --n) {
      auto it = Walks().find(keyOf(n));
      if (it == Walks().end()) continue;
      const WalkEnd& w = it->second;
      std::shared_ptr<const Listing> listing, parent;
      if (trusted) {
        // Our own listings stand unless one of our edits forgot them; the
        // last one is read by the caller.
        if (w.generation != ListingGeneration()) {
          Walks().erase(it);
          continue;
        }
        if (n < parts.size()) {
          listing = ListDirectories(w.dir);
          if (listing->error != 0) {
            Walks().erase(it);
            continue;
          }
        }
      } else if (!StillStands(w.parentDir, w.parentIdentity, parent) ||
                 !StillStands(w.dir, w.identity, listing)) {
        Walks().erase(it);
        continue;
      }
      r.walkedParent = w.parentDir;
      r.walkedParentIdentity = w.parentIdentity;
      // Room for the rest of the walk at once.
      r.host.reserve(parts.size());
      r.dos.reserve(parts.size());
      const std::string_view names = w.names;
      for (size_t at = 0; at < names.size();) {
        const size_t hostEnd = names.find('\0', at), dosEnd = names.find('\0', hostEnd + 1);
        r.host.emplace_back(names.substr(at, hostEnd - at));
        r.dos.emplace_back(names.substr(hostEnd + 1, dosEnd - hostEnd - 1));
        at = dosEnd + 1;
      }
      r.existing = n;
      dir = w.dir;
      known = std::move(listing);
      start = n;
      break;
    }
  }
  for (size_t k = start; k < parts.size(); ++k) {
    const Part& p = parts[k];
    if (found) {
      std::string hostName, dosName, exact;
      auto listing = known ? std::move(known) : ListingsTrusted() ? ListDirectories(dir) : ListDirectory(dir);
      known.reset();
      const DirEntry* e = nullptr;
      if (listing->error == 0) {
        if (listed && (k > start || start == 0)) Remember(keyOf(k), dir, r, *listing);
        r.walkedParent = dir;
        if (listing->partial) {
          // A directory found there is the one the full listing gives;
          // anything else is for the full listing to answer.
          e = p.isHost ? listing->FindHost(p.text) : listing->FindDos(p.text);
          if (!e) listing = ListDirectory(dir);
        }
        r.walkedParentIdentity = listing->identity;
        if (!e && listing->error == 0) {
          if (p.isHost) {
            e = listing->FindHost(p.text);
          } else {
            exact = Cp437TextToUtf8(p.text);
            e = listing->FindDos(p.text);
            if (!e) e = listing->FindHost(exact);
            if (!e) e = listing->FindHost(p.text);
            // KYP folds what the user typed; a long host name still matches.
            if (!e) e = listing->FindHostIgnoringCase(exact);
          }
        }
      }
      if (e) {
        hostName = e->host;
        dosName = e->dos;
      } else {
        if (exact.empty()) exact = p.isHost ? std::string(p.text) : Cp437TextToUtf8(p.text);
        listed = false;
        // A directory that may be passed but not read, or a listing read
        // while another process renamed an entry over another (a database
        // save): the exact host name still leads on.
        std::string path = dir;
        AppendHost(path, exact);
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
          hostName = exact;
          dosName = DosNameOfMissing(exact);
        }
      }
      if (!hostName.empty()) {
        AppendHost(dir, hostName);
        r.host.push_back(std::move(hostName));
        r.dos.push_back(std::move(dosName));
        ++r.existing;
        continue;
      }
      found = false;
    }
    if (p.isHost) {
      r.host.emplace_back(p.text);
      r.dos.push_back(DosNameOfMissing(p.text));
    } else {
      std::string cut(p.text.substr(0, kDosNameMax));
      r.host.push_back(Cp437TextToUtf8(cut));
      r.dos.push_back(cut);
    }
  }
  if (found && listed) r.walked = std::move(key);
  return r;
}

}  // namespace

void RememberWalk(const Resolved& r, const std::string& hostDir, const Listing& listing) {
  if (r.walked.empty() || listing.error != 0) return;
  // A scan's directory with no subdirectory: the scan walks to nothing
  // below it, and once the trust ends a walk through it is not taken.
  if (listing.partial && listing.entries.empty()) return;
  Remember(r.walked, hostDir, r, listing);
}

std::string Resolved::HostPath(size_t n) const {
  std::string out;
  size_t size = root.size() + 1;
  for (size_t k = 0; k < host.size() && k < n; ++k) size += host[k].size() + 1;
  out.reserve(size);
  out = root.empty() ? "/" : root;
  for (size_t k = 0; k < host.size() && k < n; ++k) AppendHost(out, host[k]);
  return out;
}

size_t Resolved::DosPathSize() const {
  size_t size = 3 + (dos.empty() ? 0 : dos.size() - 1);
  for (const auto& d : dos) size += d.size();
  return size;
}

std::string Resolved::DosPath() const {
  std::string out;
  out += static_cast<char>('a' + drive);
  out += ":\\";
  for (size_t k = 0; k < dos.size(); ++k) {
    if (k) out += '\\';
    out += dos[k];
  }
  return out;
}

int DriveLetterOf(std::string_view path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return -1;
  return std::tolower(static_cast<unsigned char>(path[0])) - 'a';
}

Resolved Resolve(std::string_view path) {
  PlatformState& s = State();
  int drive = DriveLetterOf(path);
  size_t i = 0;
  if (drive >= 0)
    i = 2;
  else
    drive = s.currentDrive;
  const Drive& d = s.drives[drive];
  std::vector<Part> parts;
  parts.reserve(d.current.size() + 1 +
                static_cast<size_t>(std::count_if(path.begin(), path.end(), IsSeparator)));
  if ((i >= path.size() || !IsSeparator(path[i])) && d.mapped) {
    for (const auto& h : d.current) parts.push_back({h, true});
  }
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    std::string_view comp = path.substr(i, j - i);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back({comp, false});
    }
    i = j + 1;
  }
  return Walk(drive, parts);
}

Resolved ResolveHostNames(int drive, const std::vector<std::string>& names) {
  std::vector<Part> parts;
  for (const auto& n : names) parts.push_back({n, true});
  return Walk(drive, parts);
}

uint16_t DosError(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EBADF: return kInvalidHandle;
    case EBUSY: return kCurrentDirectory;
    case EXDEV: return kNotSameDevice;
    case EROFS: return kWriteProtect;
    case EIO: return kNotReady;
    default: return kAccessDenied;  // EACCES, EPERM, EEXIST, ENOTEMPTY, EISDIR ...
  }
}

uint16_t CheckNewName(const Resolved& r) {
  if (!r.mapped || r.root.empty()) return kPathNotFound;
  if (r.host.empty()) return kAccessDenied;  // the root itself
  if (r.existing + 1 < r.host.size()) return kPathNotFound;
  if (!IsDosName(r.dos.back())) return kPathNotFound;
  if (r.DosPathSize() > kDirectoryPathMax) return kPathNotFound;
  return kOk;
}

}  // namespace host

std::string FullPath(std::string_view path) { return host::Resolve(path).DosPath(); }

bool HostPath(std::string_view dosPath, std::string& hostPath) {
  host::Resolved r = host::Resolve(dosPath);
  if (!r.mapped) return false;
  hostPath = r.HostPath();
  return true;
}

std::string DosPathOf(std::string_view hostPath) {
  int drive = 0;
  std::vector<std::string> names;
  if (!host::FindDriveOf(hostPath, drive, names)) return {};
  return host::ResolveHostNames(drive, names).DosPath();
}

}  // namespace dos
