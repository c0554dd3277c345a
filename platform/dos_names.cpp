#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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
  std::unordered_set<std::string> used;
  std::vector<std::string> prefixes(entries.size());
  std::vector<bool> needsAlias(entries.size(), true);
  for (size_t k = 0; k < entries.size(); ++k) {
    out[k].host = std::move(entries[k].host);
    out[k].isDir = entries[k].isDir;
    bool whole = AllowedPrefix(out[k].host, prefixes[k]);
    if (whole && IsDosName(prefixes[k]) && used.insert(FoldCase(prefixes[k])).second) {
      out[k].dos = prefixes[k];
      needsAlias[k] = false;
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
      if (used.insert(FoldCase(alias)).second) {
        out[k].dos = alias;
        break;
      }
    }
  }
  for (auto& e : out) e.folded = FoldCase(e.dos);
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

struct StatKey {
  dev_t dev;
  ino_t ino;
  timespec mtim, ctim;
  bool operator==(const StatKey& o) const {
    return dev == o.dev && ino == o.ino && mtim.tv_sec == o.mtim.tv_sec &&
           mtim.tv_nsec == o.mtim.tv_nsec && ctim.tv_sec == o.ctim.tv_sec &&
           ctim.tv_nsec == o.ctim.tv_nsec;
  }
};

struct Cached {
  StatKey key;
  std::shared_ptr<const Listing> listing;
};

std::map<std::string, Cached>& Cache() {
  static std::map<std::string, Cached> cache;
  return cache;
}

constexpr size_t kCacheLimit = 512;

}  // namespace

void ForgetListings() { Cache().clear(); }

std::shared_ptr<const Listing> ListDirectory(const std::string& hostDir) {
  auto listing = std::make_shared<Listing>();
  struct stat st {};
  if (stat(hostDir.c_str(), &st) != 0) {
    listing->error = errno;
    return listing;
  }
  StatKey key{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
  auto& cache = Cache();
  if (auto it = cache.find(hostDir); it != cache.end() && it->second.key == key) return it->second.listing;

  DIR* dir = opendir(hostDir.c_str());
  if (!dir) {
    listing->error = errno;
    return listing;
  }
  std::vector<HostEntry> entries;
  while (dirent* d = readdir(dir)) {
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = d->d_type == DT_DIR;
    // Symbolic links count as files, so that no walk can loop.
    if (d->d_type == DT_UNKNOWN) {
      struct stat es {};
      isDir = fstatat(dirfd(dir), d->d_name, &es, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(es.st_mode);
    }
    entries.push_back({std::string(name), isDir});
  }
  closedir(dir);
  listing->entries = AssignDosNames(std::move(entries));
  for (size_t k = 0; k < listing->entries.size(); ++k) listing->byFolded[listing->entries[k].folded] = k;
  if (cache.size() >= kCacheLimit) cache.clear();
  cache[hostDir] = Cached{key, listing};
  return listing;
}

}  // namespace dos::host
