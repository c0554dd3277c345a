#include <algorithm>
#include <cctype>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/drive_map_internal.h"
#include "platform/posix/directory_ops.h"
#include "platform/posix/path_status.h"

namespace dos {

namespace host {

namespace {

// Views the path being resolved or the names it was given: a walk lives
// no longer than they do.
struct Part {
  std::string_view text;
  bool isHost;  // a host name (from a current directory), else a DOS name
};

// The last walk made while listings are trusted, one level per directory
// on it: a scan resolves each directory's path right after its parent's or
// a sibling's, so the next walk goes on from where its path leaves this
// one, with the listing of that directory at hand.
struct WalkLevel {
  size_t keyEnd = 0;      // the parts down to here: key.substr(0, keyEnd)
  size_t dirSize = 0;     // this level's host directory: dir.substr(0, dirSize)
  std::string host, dos;  // the names of the part that led here (none at the root)
  std::shared_ptr<const Listing> listing;  // of this level's directory, once read
};

struct LastWalk {
  std::string key, dir;
  std::vector<WalkLevel> levels;  // levels[n]: after n parts, [0] the root
  size_t depth = 0;               // the levels in use
  uint64_t generation = 0;        // of the listings it holds

  // Level n, which the walk has just reached in dir.
  void Reach(size_t n, size_t keyEnd, const std::string& hostDir, std::string_view host, std::string_view dosName) {
    if (levels.size() <= n) levels.resize(n + 1);
    WalkLevel& l = levels[n];
    l.keyEnd = keyEnd;
    l.dirSize = hostDir.size();
    l.host.assign(host);
    l.dos.assign(dosName);
    l.listing.reset();
    dir = hostDir;
    depth = n + 1;
  }
};

// Never destroyed: exit need not take the walk apart.
LastWalk& Last() {
  static LastWalk& last = *new LastWalk;
  return last;
}

void AppendHost(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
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
  bool tracking = false;      // each level goes to Last()
  size_t missing = SIZE_MAX;  // a part whose own spelling was looked for in vain
  std::shared_ptr<const Listing> known;  // the listing of dir, when at hand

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

// Step one: while listings are trusted, the levels of the last walk that
// the path shares with it; their names go to r.  Returns the parts covered.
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
  w.dir = d.root;
  if (!ListingsTrusted()) return 0;
  LastWalk& last = Last();
  w.tracking = true;
  size_t n = 0;
  if (last.generation == ListingGeneration() && last.depth > 0 && last.levels[0].keyEnd == w.ends[0]) {
    const size_t shared =
        static_cast<size_t>(std::mismatch(key.begin(), key.end(), last.key.begin(), last.key.end()).first - key.begin());
    if (w.ends[0] <= shared) {
      const size_t most = std::min(last.depth - 1, w.parts.size());
      while (n < most && last.levels[n + 1].keyEnd == w.ends[n + 1] && w.ends[n + 1] <= shared) ++n;
      // Room for the rest of the walk at once.
      r.host.reserve(w.parts.size());
      r.dos.reserve(w.parts.size());
      for (size_t k = 1; k <= n; ++k) w.Take(last.levels[k].host, last.levels[k].dos);
      r.existing = n;
      w.dir.assign(last.dir, 0, last.levels[n].dirSize);
      w.known = last.levels[n].listing;
      last.key = key;
      last.depth = n + 1;
      return n;
    }
  }
  last.generation = ListingGeneration();
  last.key = key;
  last.Reach(0, w.ends[0], w.dir, {}, {});
  return 0;
}

// Outside a scan, the parts from start on that bear their own spelling:
// one stat of their whole path finds them all, and no directory on the way
// is read; else one more of the path without the last of them.  Returns
// where the walk goes on.
size_t TakeWholePath(Walker& w, size_t start) {
  if (ListingsTrusted() || w.known) return start;
  thread_local std::string path, hostForm;
  path = w.dir;
  thread_local std::vector<size_t> cuts;  // where each part's host form ends in path
  cuts.clear();
  size_t end = start;
  for (; end < w.parts.size() && HostFormOfPlain(w.parts[end], hostForm); ++end) {
    AppendHost(path, hostForm);
    cuts.push_back(path.size());
  }
  if (end == start) return start;
  // The last name as it is, as a listing shows a link.
  PathStatus st;
  if (const HostError err = GetPathStatus(path, st, false); err != HostError::kNone) {
    const bool missing = err == HostError::kNotFound;
    if (end - start == 1) {
      if (missing) w.missing = start;
      return start;
    }
    path.resize(cuts[end - start - 2]);
    if (GetPathStatus(path, st, false) != HostError::kNone) return start;
    if (missing) w.missing = end - 1;
    --end;
  }
  size_t from = w.dir.size();
  for (size_t k = start; k < end; ++k) {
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
  w.dir.assign(path, 0, cuts[end - start - 1]);
  w.r.existing += end - start;
  w.listed = false;
  return end;
}

// The entry that a component of a DOS path names in a listing: the exact
// host name (exact: its UTF-8 form) before any DOS name, so that what the
// user typed as it stands on disk is never taken for an alias in other
// letters; then the DOS name, the bytes as a host name, and last a long
// host name in other letters.
const DirEntry* FindDosPart(const Listing& listing, std::string_view typed, const std::string& exact) {
  if (const DirEntry* e = listing.FindHost(exact)) return e;
  if (const DirEntry* e = listing.FindDos(typed)) return e;
  if (const DirEntry* e = listing.FindHost(typed)) return e;
  // KYP folds what the user typed; a long host name still matches.
  return listing.FindHostIgnoringCase(exact);
}

// The entry that part p names in dir, looked up without naming dir's other
// entries where p's own spelling tells its DOS name, else among the
// entries that decide its DOS name.  Outside a scan, with no listing of
// dir at hand.
// tried: the exact host name was looked for (missing: it is known not to be there).
bool LookUpAlone(const std::string& dir, const Part& p, bool missing, std::string& hostName, std::string& dosName,
                 bool& tried) {
  std::string hostForm;
  tried = HostFormOfPlain(p, hostForm);
  if (tried && !missing) {
    std::string path = dir;
    AppendHost(path, hostForm);
    PathStatus st;
    if (GetPathStatus(path, st, false) == HostError::kNone) {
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
      e = listing->error == HostError::kNone ? listing->FindHost(p.text) : nullptr;
      if (!e) break;
      const size_t deciding = DecidingPrefixSize(e->host, e->dos);
      if (k <= deciding) break;
      k = deciding;
    }
  } else {
    const std::string exact = Cp437TextToUtf8(p.text);
    const std::string_view also[] = {exact, p.text};
    listing = ListCandidates(dir, CandidatePrefix(p.text), also);
    if (listing->error == HostError::kNone) e = FindDosPart(*listing, p.text, exact);
  }
  if (!e) return false;
  hostName = e->host;
  dosName = e->dos;
  return true;
}

// A part past the last one found: named as given, for a directory to make.
void TakeMissing(Walker& w, const Part& p) {
  if (p.isHost) {
    w.Take(p.text, DosNameOfMissing(p.text));
  } else {
    // The host name as typed, whole: a directory is made under it.
    w.Take(Cp437TextToUtf8(p.text), p.text.substr(0, kDosNameMax));
  }
}

// The listing of the directory reached that is at hand: the last walk's,
// the scan's, or one kept that is current; none means a lookup alone.
std::shared_ptr<const Listing> ListingAtHand(Walker& w) {
  std::shared_ptr<const Listing> listing = std::move(w.known);
  w.known.reset();
  if (listing) return listing;
  return ListingsTrusted() ? ListDirectories(w.dir) : CurrentListing(w.dir);
}

// The entry that p names in a listing read without failure; a partial
// listing gives way to the full one where it does not hold p.  exact: the
// host form of a DOS part, once worked out.
const DirEntry* FindInListing(const Walker& w, std::shared_ptr<const Listing>& listing, const Part& p,
                              std::string& exact) {
  if (listing->partial) {
    // A directory found there is the one the full listing gives;
    // anything else is for the full listing to answer.
    if (const DirEntry* e = p.isHost ? listing->FindHost(p.text) : listing->FindDos(p.text)) return e;
    listing = ListDirectory(w.dir);
    if (listing->error != HostError::kNone) return nullptr;
  }
  if (p.isHost) return listing->FindHost(p.text);
  exact = Cp437TextToUtf8(p.text);
  return FindDosPart(*listing, p.text, exact);
}

// A directory that may be passed but not read, or a listing read while
// another process renamed an entry over another (a database save): the
// exact host name still leads on.
bool FindExactHostName(const Walker& w, const Part& p, std::string& exact, std::string& hostName,
                       std::string& dosName) {
  if (exact.empty()) exact = p.isHost ? std::string(p.text) : Cp437TextToUtf8(p.text);
  std::string path = w.dir;
  AppendHost(path, exact);
  PathStatus st;
  if (GetPathStatus(path, st, false) != HostError::kNone) return false;
  hostName = exact;
  dosName = DosNameOfMissing(exact);
  return true;
}

// Step two: part k looked up in the directory reached, and the walk moved
// on into it.
void Step(Walker& w, size_t k) {
  const Part& p = w.parts[k];
  if (!w.found) {
    TakeMissing(w, p);
    return;
  }
  std::string exact, hostName, dosName;
  bool have = false, tried = false;
  std::shared_ptr<const Listing> listing = ListingAtHand(w);
  if (!listing) {
    w.listed = false;
    have = LookUpAlone(w.dir, p, w.missing == k, hostName, dosName, tried);
  } else if (listing->error == HostError::kNone) {
    if (w.tracking) Last().levels[k].listing = listing;
    if (const DirEntry* e = FindInListing(w, listing, p, exact)) {
      hostName = e->host;
      dosName = e->dos;
      have = true;
    }
  }
  if (!have && !tried) {
    w.listed = false;
    have = FindExactHostName(w, p, exact, hostName, dosName);
  }
  if (!have) {
    w.found = false;
    TakeMissing(w, p);
    return;
  }
  AppendHost(w.dir, hostName);
  w.Take(hostName, dosName);
  ++w.r.existing;
  w.tracking = w.tracking && w.listed;
  if (w.tracking) Last().Reach(k + 1, w.ends[k + 1], w.dir, hostName, dosName);
}

// Fills r, whose buffers are reused: a scan resolves one path per directory.
void Walk(int drive, std::span<const Part> parts, Resolved& r) {
  const Drive& d = State().drives[drive];
  r.drive = drive;
  r.mapped = d.mapped;
  r.root = d.root;
  r.existing = 0;
  r.walked.clear();
  // Scratch space: no walk starts while another one runs.
  thread_local std::string dir;
  thread_local std::vector<size_t> ends;
  ends.clear();
  // r.host and r.dos keep their strings until the end: the first w.used
  // are this walk's.
  Walker w{parts, r, dir, ends, 0, false, false, false, SIZE_MAX, {}};
  w.found = w.listed = d.mapped && !d.real.empty();
  dir = d.root;
  size_t start = 0;
  if (w.found) {
    start = Resume(w, d);
    start = TakeWholePath(w, start);
  }
  for (size_t k = start; k < parts.size(); ++k) Step(w, k);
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

void RememberWalk(const Resolved& r, std::shared_ptr<const Listing> listing) {
  LastWalk& last = Last();
  if (r.walked.empty() || listing->error != HostError::kNone || !ListingsTrusted() ||
      last.generation != ListingGeneration() || last.depth != r.host.size() + 1 || last.key != r.walked)
    return;
  last.levels[last.depth - 1].listing = std::move(listing);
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
  const bool relative = i >= path.size() || !IsSeparator(path[i]);
  if (relative && d.mapped) {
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
  r.unnamed = relative && d.currentUnnamed;
  if (r.unnamed) r.mapped = false;
}

Resolved ResolveHostNames(int drive, const std::vector<std::string>& names) {
  std::vector<Part>& parts = PartsScratch();
  for (const auto& n : names) parts.push_back({n, true});
  Resolved r;
  Walk(drive, parts, r);
  return r;
}

uint16_t DosError(HostError err) {
  switch (err) {
    case HostError::kNone: return kOk;
    case HostError::kNotFound: return kFileNotFound;
    case HostError::kNotDirectory:
    case HostError::kNameTooLong:
    case HostError::kLinkLoop: return kPathNotFound;
    case HostError::kTooManyOpen: return kTooManyOpenFiles;
    case HostError::kBadHandle: return kInvalidHandle;
    case HostError::kBusy: return kCurrentDirectory;
    case HostError::kCrossDevice: return kNotSameDevice;
    case HostError::kReadOnly: return kWriteProtect;
    case HostError::kIo: return kNotReady;
    default: return kAccessDenied;  // denied, exists, not empty, is a directory ...
  }
}

std::string_view LastComponent(std::string_view path) {
  if (DriveLetterOf(path) >= 0) path.remove_prefix(2);
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

bool IsNewHostName(std::string_view name) {
  // A dot name would be hidden from every scan.
  if (name.empty() || name.size() > kHostNameMax || name[0] == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    // Wildcards stay wildcards, as in DOS.
    return b < 0x20 || b == 0x7F || c == '/' || c == '*' || c == '?';
  });
}

uint16_t CheckNewName(const Resolved& r) {
  if (!r.mapped || r.root.empty()) return kPathNotFound;
  if (r.host.empty()) return kAccessDenied;  // the root itself
  if (r.existing + 1 < r.host.size()) return kPathNotFound;
  if (!IsNewHostName(r.host.back())) return kPathNotFound;
  if (r.DosPathSize() > kDirectoryPathMax) return kPathNotFound;
  return kOk;
}

}  // namespace host

std::string FullPath(std::string_view path) {
  const host::Resolved r = host::Resolve(path);
  return r.unnamed ? std::string() : r.DosPath();
}

bool HostPath(std::string_view dosPath, std::string& hostPath) {
  host::Resolved r = host::Resolve(dosPath);
  if (!r.mapped) return false;
  hostPath = r.HostPath();
  return true;
}

std::string PhysicalPath(std::string_view dosPath) {
  std::string host;
  if (!HostPath(dosPath, host)) return {};
  const std::string real = host::RealPath(host);
  if (real.empty()) return {};
  return DosPathOf(real);
}

std::string DosPathOf(std::string_view hostPath) {
  int drive = 0;
  std::vector<std::string> names;
  if (!host::FindDriveOf(hostPath, drive, names)) return {};
  return host::ResolveHostNames(drive, names).DosPath();
}

std::string DosPathOfHostDirectory(std::string_view word) {
  if (word.size() < 2 || word[0] != '/' || word.find('/', 1) == std::string_view::npos || HoldsUndecodedBytes(word))
    return {};
  const std::string hostPath = Cp437TextToUtf8(word);
  if (!host::IsDirectory(hostPath)) return {};
  return DosPathOf(hostPath);
}

}  // namespace dos
