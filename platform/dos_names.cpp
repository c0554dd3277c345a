#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <unordered_set>

#include "platform/cp437.h"
#include "platform/dos_names_internal.h"

namespace dos::host {

std::string FoldCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

bool IsDosNameByte(uint8_t b) {
  if (b <= 0x20 || b == 0x7F || b == 0xFF) return false;  // blanks and controls
  switch (b) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return false;
    default:
      return true;
  }
}

bool IsDosName(std::string_view cp437) {
  if (cp437.empty() || cp437.size() > kDosNameMax) return false;
  return std::all_of(cp437.begin(), cp437.end(),
                     [](char c) { return IsDosNameByte(static_cast<uint8_t>(c)); });
}

namespace {

// The host name in code page 437 when every character may stand in a DOS
// name (any length); otherwise its longest such prefix, and false.
bool AllowedPrefix(std::string_view host, std::string& prefix) {
  // Most names are plain ASCII, which is its own code-page-437 form.
  if (std::all_of(host.begin(), host.end(), [](char c) {
        const auto b = static_cast<uint8_t>(c);
        return b < 0x80 && IsDosNameByte(b);
      })) {
    prefix.assign(host);
    return true;
  }
  prefix.clear();
  size_t i = 0;
  while (i < host.size()) {
    uint8_t b = 0;
    if (!NextCp437(host, i, b) || !IsDosNameByte(b)) return false;
    prefix += static_cast<char>(b);
  }
  return true;
}

}  // namespace

std::vector<DirEntry> AssignDosNames(std::vector<HostEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.host < b.host; });
  std::vector<DirEntry> out(entries.size());
  // Views of the entries' folded names, which stay put once set.
  std::unordered_set<std::string_view> used;
  used.reserve(entries.size());
  std::vector<std::string> prefixes(entries.size());
  std::vector<bool> needsAlias(entries.size(), true);
  for (size_t k = 0; k < entries.size(); ++k) {
    out[k].host = std::move(entries[k].host);
    out[k].isDir = entries[k].isDir;
    bool whole = AllowedPrefix(out[k].host, prefixes[k]);
    if (!whole || !IsDosName(prefixes[k])) continue;
    out[k].folded = FoldCase(prefixes[k]);
    if (used.insert(out[k].folded).second) {
      out[k].dos = std::move(prefixes[k]);
      needsAlias[k] = false;
    } else {
      out[k].folded.clear();
    }
  }
  // Aliases never take a name that a valid host spelling holds.  Prefixes
  // that agree in their first kDosNameMax - 2 characters (folded) yield the
  // same alias for every number, so they share one counter: every number
  // below it is taken, and a run of such names costs one pass, not a square.
  std::unordered_map<std::string, unsigned> nextNumber;
  for (size_t k = 0; k < out.size(); ++k) {
    if (!needsAlias[k]) continue;
    unsigned& n = nextNumber[FoldCase(std::string_view(prefixes[k]).substr(0, kDosNameMax - 2))];
    for (;;) {
      std::string tail = "~" + std::to_string(++n);
      std::string alias = prefixes[k].substr(0, kDosNameMax - tail.size()) + tail;
      std::string folded = FoldCase(alias);
      if (used.count(folded) == 0) {
        out[k].folded = std::move(folded);
        used.insert(out[k].folded);
        out[k].dos = std::move(alias);
        break;
      }
    }
  }
  return out;
}

const DirEntry* Listing::FindDos(std::string_view dosName) const {
  auto it = byFolded.find(FoldCase(dosName));
  return it == byFolded.end() ? nullptr : &entries[it->second];
}

const DirEntry* Listing::FindHost(std::string_view hostName) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), hostName,
                             [](const DirEntry& e, std::string_view n) { return e.host < n; });
  return it != entries.end() && it->host == hostName ? &*it : nullptr;
}

const DirEntry* Listing::FindHostIgnoringCase(std::string_view hostName) const {
  std::string wanted = FoldCase(hostName);
  for (const auto& e : entries) {
    if (e.host.size() == wanted.size() && FoldCase(e.host) == wanted) return &e;
  }
  return nullptr;
}

std::string DosNameOfMissing(std::string_view hostName) {
  std::string cp;
  Utf8ToCp437(hostName, cp);
  return cp.substr(0, kDosNameMax);
}

namespace {

DirIdentity IdentityOf(const struct stat& st) {
  return DirIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
                     static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

std::map<std::string, std::shared_ptr<Listing>>& Cache() {
  static std::map<std::string, std::shared_ptr<Listing>> cache;
  return cache;
}

constexpr size_t kCacheLimit = 512;

}  // namespace

void ForgetListings() { Cache().clear(); }

namespace {

std::string CacheKey(const std::string& hostDir) {
  std::string key = hostDir;
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::shared_ptr<const Listing> CurrentListing(const std::string& hostDir) {
  auto it = Cache().find(CacheKey(hostDir));
  struct stat st {};
  if (it == Cache().end() || stat(it->first.c_str(), &st) != 0 || !(it->second->identity == IdentityOf(st)))
    return nullptr;
  return it->second;
}

void NoteReplaced(const std::string& hostDir, std::string_view name, bool wasCurrent) {
  auto& cache = Cache();
  auto it = cache.find(CacheKey(hostDir));
  if (it == cache.end()) return;
  const DirEntry* e = it->second->FindHost(name);
  struct stat st {};
  if (!wasCurrent || !e || e->isDir || stat(it->first.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    cache.erase(it);
    return;
  }
  it->second->identity = IdentityOf(st);
}

namespace {

// Reads the names of an open directory with getdents64, which unlike
// opendir needs no second fstat; false with errno set on a failed read.
bool ReadNames(int fd, std::vector<HostEntry>& entries) {
  alignas(8) std::array<char, 32768> buf;
  for (;;) {
    ssize_t n = getdents64(fd, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      unsigned short reclen = 0;
      unsigned char type = DT_UNKNOWN;
      std::memcpy(&reclen, buf.data() + at + offsetof(struct dirent64, d_reclen), sizeof reclen);
      std::memcpy(&type, buf.data() + at + offsetof(struct dirent64, d_type), sizeof type);
      if (reclen == 0 || at + reclen > static_cast<size_t>(n)) return true;
      const size_t nameAt = at + offsetof(struct dirent64, d_name);
      std::string_view name(buf.data() + nameAt, strnlen(buf.data() + nameAt, at + reclen - nameAt));
      at += reclen;
      if (name == "." || name == "..") continue;
      bool isDir = type == DT_DIR;
      // Symbolic links count as files, so that no walk can loop.
      if (type == DT_UNKNOWN) {
        struct stat es {};
        isDir = fstatat(fd, std::string(name).c_str(), &es, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(es.st_mode);
      }
      entries.push_back({std::string(name), isDir});
    }
  }
}

std::shared_ptr<Listing> Failed(int err, bool statFailed) {
  auto failed = std::make_shared<Listing>();
  failed->error = err;
  failed->statFailed = statFailed;
  return failed;
}

}  // namespace

std::shared_ptr<const Listing> ListDirectory(const std::string& hostDir) {
  constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY;
  auto& cache = Cache();
  auto kept = cache.find(hostDir);
  struct stat st {};
  int fd = -1;
  if (kept != cache.end()) {
    // A kept listing costs one stat when the directory is unchanged.
    if (stat(hostDir.c_str(), &st) != 0) return Failed(errno, true);
    if (kept->second->identity == IdentityOf(st)) return kept->second;
    if (!S_ISDIR(st.st_mode)) return Failed(ENOTDIR, false);
    fd = open(hostDir.c_str(), kOpenFlags);
    if (fd < 0) return Failed(errno, false);
  } else {
    // Nothing kept: open first, and ask why only when that fails.
    fd = open(hostDir.c_str(), kOpenFlags);
    if (fd < 0) {
      const int err = errno;
      if (stat(hostDir.c_str(), &st) != 0) return Failed(errno, true);
      return Failed(S_ISDIR(st.st_mode) ? err : ENOTDIR, false);
    }
    if (fstat(fd, &st) != 0) {
      const int err = errno;
      close(fd);
      return Failed(err, false);
    }
  }
  auto listing = std::make_shared<Listing>();
  listing->identity = IdentityOf(st);
  std::vector<HostEntry> entries;
  const bool read = ReadNames(fd, entries);
  const int err = errno;
  close(fd);
  if (!read) return Failed(err, false);
  listing->entries = AssignDosNames(std::move(entries));
  listing->byFolded.reserve(listing->entries.size());
  for (size_t k = 0; k < listing->entries.size(); ++k) listing->byFolded[listing->entries[k].folded] = k;
  if (cache.size() >= kCacheLimit) cache.clear();
  cache[hostDir] = listing;
  return listing;
}

}  // namespace dos::host
