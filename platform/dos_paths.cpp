#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory_resource>
#include <optional>
#include <span>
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
  std::string_view dir, parentDir;
  // The host name and the DOS name of each component, each ended by a NUL
  // (which no name holds).
  std::string_view names;
  DirIdentity identity, parentIdentity;
  uint64_t generation = 0;  // of the listings when remembered
};

constexpr size_t kWalkLimit = 4096;

// A scan remembers every directory it lists: keys, texts and map nodes come
// from one arena, dropped whole when the table is full, so remembering a
// walk costs no allocation of its own.
class WalkTable {
 public:
  WalkTable() { map_.emplace(&arena_); }

  WalkEnd* Find(std::string_view key) {
    auto it = map_->find(key);
    return it == map_->end() ? nullptr : &it->second;
  }
  void Erase(std::string_view key) { map_->erase(key); }

  // The entry of key, new or to be overwritten; its texts are set with Store.
  WalkEnd& Put(std::string_view key) {
    // Overwritten and erased entries leave their bytes behind: bound those too.
    if (map_->size() >= kWalkLimit || puts_ >= 2 * kWalkLimit) {
      map_.reset();
      arena_.release();
      map_.emplace(&arena_);
      puts_ = 0;
    }
    ++puts_;
    // Copied first, so that the key is hashed once; an entry already there
    // keeps its own copy.
    return map_->try_emplace(Store(key)).first->second;
  }

  // Room for size bytes that live until the table is cleared.
  char* Allocate(size_t size) { return static_cast<char*>(arena_.allocate(size == 0 ? 1 : size, 1)); }
  std::string_view Store(std::string_view s) {
    char* p = Allocate(s.size());
    std::copy(s.begin(), s.end(), p);
    return std::string_view(p, s.size());
  }

 private:
  using Map = std::pmr::unordered_map<std::string_view, WalkEnd>;
  std::pmr::monotonic_buffer_resource arena_;
  std::optional<Map> map_;
  size_t puts_ = 0;
};

// Never destroyed: exit need not take the table apart.
WalkTable& Walks() {
  static WalkTable& walks = *new WalkTable;
  return walks;
}

void AppendHost(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

// Remembers the walk of r's first n components.
void Remember(std::string_view key, const std::string& dir, const Resolved& r, size_t n, const Listing& listing) {
  if (n == 0) return;  // a root is found without a walk
  auto& walks = Walks();
  WalkEnd& w = walks.Put(key);
  w.dir = walks.Store(dir);
  w.parentDir = walks.Store(r.walkedParent);
  size_t size = 0;
  for (size_t k = 0; k < n; ++k) size += r.host[k].size() + r.dos[k].size() + 2;
  char* names = walks.Allocate(size);
  char* at = names;
  for (size_t k = 0; k < n; ++k) {
    at = std::copy(r.host[k].begin(), r.host[k].end(), at);
    *at++ = '\0';
    at = std::copy(r.dos[k].begin(), r.dos[k].end(), at);
    *at++ = '\0';
  }
  w.names = std::string_view(names, size);
  w.identity = listing.identity;
  w.parentIdentity = r.walkedParentIdentity;
  w.generation = ListingGeneration();
}

// A remembered directory that still stands as it was: its listing, kept
// and current (one stat), else nothing.
bool StillStands(const std::string& dir, const DirIdentity& identity, std::shared_ptr<const Listing>& listing) {
  if (!identity.known) return false;
  listing = CurrentListing(dir);
  return listing && listing->identity == identity;
}

void AppendKey(std::string& key, const Part& p) {
  key += p.isHost ? '\1' : '\2';
  key += p.text;
  key += '\0';
}

// Sets the n-th name of a walk, reusing the string a former walk left there.
void SetName(std::vector<std::string>& names, size_t n, std::string_view name) {
  // Walks of a scan share their leading names with the one before.
  if (n < names.size()) {
    if (std::string_view(names[n]) != name) names[n].assign(name);
  }
  else
    names.emplace_back(name);
}

// A walk under way: where it stands and what it has set in r so far.
struct Walker {
  std::span<const Part> parts;
  Resolved& r;
  std::string& dir;           // the host directory reached
  std::vector<size_t>& ends;  // the first n parts are named by r.walked.substr(0, ends[n])
  size_t used = 0;            // the names of r that are this walk's
  bool found = false;         // every part so far is on the host
  bool listed = false;        // ... and was found in a listing
  std::shared_ptr<const Listing> known;  // the listing of dir, when at hand

  std::string_view KeyOf(size_t n) const { return std::string_view(r.walked).substr(0, ends[n]); }
  void Take(std::string_view host, std::string_view dos) {
    SetName(r.host, used, host);
    SetName(r.dos, used, dos);
    ++used;
  }
};

// The lower-case DOS name that a host entry spelled so has whatever its
// siblings are: the host form of p then.
bool HostFormOfPlain(const Part& p, std::string& hostForm) {
  if (p.isHost) {
    if (!IsValidSpelling(p.text) || !IsLowerSpelling(p.text)) return false;
    hostForm = p.text;
    return true;
  }
  if (!IsDosName(p.text) || !IsLowerSpelling(p.text)) return false;
  hostForm = Cp437TextToUtf8(p.text);
  return true;
}

// Step one: the longest walk remembered for the first parts whose
// directories still stand; its names go to r.  Returns the parts it covers.
size_t Resume(Walker& w, const Drive& d) {
  Resolved& r = w.r;
  std::string& key = r.walked;
  size_t keySize = d.root.size() + 1;
  for (const Part& p : w.parts) keySize += p.text.size() + 2;
  key.reserve(keySize);
  key = d.root;
  key += '\0';
  w.ends.push_back(key.size());
  for (const Part& p : w.parts) {
    AppendKey(key, p);
    w.ends.push_back(key.size());
  }
  const bool trusted = ListingsTrusted();
  auto& walks = Walks();
  for (size_t n = w.parts.size(); n > 0; --n) {
    const WalkEnd* kept = walks.Find(w.KeyOf(n));
    if (!kept) continue;
    const WalkEnd& end = *kept;
    std::shared_ptr<const Listing> listing, parent;
    w.dir = end.dir;
    if (trusted) {
      // Our own listings stand unless one of our edits forgot them; the
      // last one is read by the caller.
      if (end.generation != ListingGeneration()) {
        walks.Erase(w.KeyOf(n));
        continue;
      }
      if (n < w.parts.size()) {
        listing = ListDirectories(w.dir);
        if (listing->error != 0) {
          walks.Erase(w.KeyOf(n));
          continue;
        }
      }
    } else if (!StillStands(std::string(end.parentDir), end.parentIdentity, parent) ||
               !StillStands(w.dir, end.identity, listing)) {
      walks.Erase(w.KeyOf(n));
      continue;
    }
    r.walkedParent = end.parentDir;
    r.walkedParentIdentity = end.parentIdentity;
    // Room for the rest of the walk at once.
    r.host.reserve(w.parts.size());
    r.dos.reserve(w.parts.size());
    const std::string_view names = end.names;
    for (size_t at = 0; at < names.size();) {
      const size_t hostEnd = names.find('\0', at), dosEnd = names.find('\0', hostEnd + 1);
      w.Take(names.substr(at, hostEnd - at), names.substr(hostEnd + 1, dosEnd - hostEnd - 1));
      at = dosEnd + 1;
    }
    r.existing = n;
    w.known = std::move(listing);
    return n;
  }
  w.dir = d.root;
  return 0;
}

// Outside a scan, when every part left bears its own spelling: one stat of
// the whole path finds them all, and no directory on the way is read.
bool TakeWholePath(Walker& w, size_t start) {
  if (ListingsTrusted() || w.known || start == w.parts.size()) return false;
  thread_local std::string path, hostForm;
  path = w.dir;
  thread_local std::vector<size_t> cuts;  // where each part's host form ends in path
  cuts.clear();
  for (size_t k = start; k < w.parts.size(); ++k) {
    if (!HostFormOfPlain(w.parts[k], hostForm)) return false;
    AppendHost(path, hostForm);
    cuts.push_back(path.size());
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  size_t from = w.dir.size();
  for (size_t k = start; k < w.parts.size(); ++k) {
    const size_t to = cuts[k - start];
    const std::string_view host = std::string_view(path).substr(from, to - from);
    const std::string_view name = host.substr(host.find_first_not_of('/'));
    if (w.parts[k].isHost) {
      Utf8ToCp437(name, hostForm);
      w.Take(name, hostForm);
    } else {
      w.Take(name, w.parts[k].text);
    }
    from = to;
  }
  w.dir = path;
  w.r.existing += w.parts.size() - start;
  w.listed = false;
  return true;
}

// The entry that part p names in dir, looked up without naming dir's other
// entries where p's own spelling tells its DOS name, else among the
// entries that decide its DOS name.  Outside a scan, with no listing of
// dir at hand.
// tried: the exact host name was looked for.
bool LookUpAlone(const std::string& dir, const Part& p, std::string& hostName, std::string& dosName, bool& tried) {
  std::string hostForm;
  tried = HostFormOfPlain(p, hostForm);
  if (tried) {
    std::string path = dir;
    AppendHost(path, hostForm);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      hostName = hostForm;
      if (p.isHost)
        Utf8ToCp437(hostForm, dosName);
      else
        dosName = p.text;
      return true;
    }
  }
  const DirEntry* e = nullptr;
  std::shared_ptr<const Listing> listing;
  if (p.isHost) {
    // The prefix shrinks until the entries read decide the DOS name found.
    const std::string prefix = AliasPrefixOf(p.text);
    const std::string_view also[] = {p.text};
    for (size_t k = prefix.size();;) {
      listing = ListCandidates(dir, std::string_view(prefix).substr(0, k), also);
      e = listing->error == 0 ? listing->FindHost(p.text) : nullptr;
      if (!e) break;
      const size_t deciding = DecidingPrefixSize(e->host, e->dos);
      if (k <= deciding) break;
      k = deciding;
    }
  } else {
    const std::string exact = Cp437TextToUtf8(p.text);
    const std::string_view also[] = {exact, p.text};
    listing = ListCandidates(dir, CandidatePrefix(p.text), also);
    if (listing->error == 0) {
      e = listing->FindDos(p.text);
      if (!e) e = listing->FindHost(exact);
      if (!e) e = listing->FindHost(p.text);
      if (!e) e = listing->FindHostIgnoringCase(exact);
    }
  }
  if (!e) return false;
  hostName = e->host;
  dosName = e->dos;
  return true;
}

// Step two: part k looked up in the directory reached, and the walk moved
// on into it.
void Step(Walker& w, size_t start, size_t k) {
  Resolved& r = w.r;
  const Part& p = w.parts[k];
  if (!w.found) {
    if (p.isHost) {
      w.Take(p.text, DosNameOfMissing(p.text));
    } else {
      const std::string_view cut = p.text.substr(0, kDosNameMax);
      w.Take(Cp437TextToUtf8(cut), cut);
    }
    return;
  }
  std::string exact, hostName, dosName;
  bool have = false, tried = false;
  std::shared_ptr<const Listing> listing;
  if (w.known)
    listing = std::move(w.known);
  else if (ListingsTrusted())
    listing = ListDirectories(w.dir);
  else
    listing = CurrentListing(w.dir);
  w.known.reset();
  if (!listing) {
    w.listed = false;
    r.walkedParent = w.dir;
    r.walkedParentIdentity = DirIdentity{};
    have = LookUpAlone(w.dir, p, hostName, dosName, tried);
  } else if (listing->error == 0) {
    const DirEntry* e = nullptr;
    if (w.listed && (k > start || start == 0)) Remember(w.KeyOf(k), w.dir, r, w.used, *listing);
    r.walkedParent = w.dir;
    if (listing->partial) {
      // A directory found there is the one the full listing gives;
      // anything else is for the full listing to answer.
      e = p.isHost ? listing->FindHost(p.text) : listing->FindDos(p.text);
      if (!e) listing = ListDirectory(w.dir);
    }
    r.walkedParentIdentity = listing->identity;
    if (!e && listing->error == 0) {
      if (p.isHost) {
        e = listing->FindHost(p.text);
      } else {
        e = listing->FindDos(p.text);
        if (!e) {
          exact = Cp437TextToUtf8(p.text);
          e = listing->FindHost(exact);
        }
        if (!e) e = listing->FindHost(p.text);
        // KYP folds what the user typed; a long host name still matches.
        if (!e) e = listing->FindHostIgnoringCase(exact);
      }
    }
    if (e) {
      hostName = e->host;
      dosName = e->dos;
      have = true;
    }
  }
  if (!have && !tried) {
    if (exact.empty()) exact = p.isHost ? std::string(p.text) : Cp437TextToUtf8(p.text);
    w.listed = false;
    // A directory that may be passed but not read, or a listing read
    // while another process renamed an entry over another (a database
    // save): the exact host name still leads on.
    std::string path = w.dir;
    AppendHost(path, exact);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      hostName = exact;
      dosName = DosNameOfMissing(exact);
      have = true;
    }
  }
  if (!have) {
    w.found = false;
    Step(w, start, k);  // as missing
    return;
  }
  AppendHost(w.dir, hostName);
  w.Take(hostName, dosName);
  ++r.existing;
}

// Fills r, whose buffers are reused: a scan resolves one path per directory.
void Walk(int drive, std::span<const Part> parts, Resolved& r) {
  const Drive& d = State().drives[drive];
  r.drive = drive;
  r.mapped = d.mapped;
  r.root = d.root;
  r.existing = 0;
  r.walkedParent.clear();
  r.walkedParentIdentity = DirIdentity{};
  r.walked.clear();
  // Scratch space: no walk starts while another one runs.
  thread_local std::string dir;
  thread_local std::vector<size_t> ends;
  ends.clear();
  // r.host and r.dos keep their strings until the end: the first w.used
  // are this walk's.
  Walker w{parts, r, dir, ends, 0, false, false, {}};
  w.found = w.listed = d.mapped && !d.real.empty();
  dir = d.root;
  size_t start = 0;
  if (w.found) {
    start = Resume(w, d);
    if (TakeWholePath(w, start)) start = parts.size();
  }
  for (size_t k = start; k < parts.size(); ++k) Step(w, start, k);
  r.host.resize(w.used);
  r.dos.resize(w.used);
  if (!(w.found && w.listed)) r.walked.clear();
}

// Parts of the path being resolved: scratch space, as for Walk.
std::vector<Part>& PartsScratch() {
  thread_local std::vector<Part> parts;
  parts.clear();
  return parts;
}

}  // namespace

void RememberWalk(const Resolved& r, const std::string& hostDir, const Listing& listing) {
  if (r.walked.empty() || listing.error != 0) return;
  // A scan's directory with no subdirectory: the scan walks to nothing
  // below it, and once the trust ends a walk through it is not taken.
  if (listing.partial && listing.entries.empty()) return;
  Remember(r.walked, hostDir, r, r.host.size(), listing);
}

std::string Resolved::HostPath(size_t n) const {
  std::string out;
  HostPathInto(out, n);
  return out;
}

void Resolved::HostPathInto(std::string& out, size_t n) const {
  size_t size = root.size() + 1;
  for (size_t k = 0; k < host.size() && k < n; ++k) size += host[k].size() + 1;
  out.reserve(size);
  out = root.empty() ? std::string_view("/") : std::string_view(root);
  for (size_t k = 0; k < host.size() && k < n; ++k) AppendHost(out, host[k]);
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
  Resolved r;
  Resolve(path, r);
  return r;
}

void Resolve(std::string_view path, Resolved& r) {
  PlatformState& s = State();
  int drive = DriveLetterOf(path);
  size_t i = 0;
  if (drive >= 0)
    i = 2;
  else
    drive = s.currentDrive;
  const Drive& d = s.drives[drive];
  std::vector<Part>& parts = PartsScratch();  // keeps its room between walks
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
  Walk(drive, parts, r);
}

Resolved ResolveHostNames(int drive, const std::vector<std::string>& names) {
  std::vector<Part>& parts = PartsScratch();
  for (const auto& n : names) parts.push_back({n, true});
  Resolved r;
  Walk(drive, parts, r);
  return r;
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
