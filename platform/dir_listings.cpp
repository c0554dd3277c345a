// Reading host directories into listings, and keeping them while the
// directories stand: the full listings, and a scan's directories-only ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <unordered_map>

#include "platform/dos.h"
#include "platform/dos_names_internal.h"

namespace dos::host {

namespace {

DirIdentity IdentityOf(const struct stat& st) {
  return DirIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
                     static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec), true};
}

// Never destroyed: exit need not free every listing kept.
std::unordered_map<std::string, std::shared_ptr<Listing>>& Cache() {
  static auto& cache = *new std::unordered_map<std::string, std::shared_ptr<Listing>>;
  return cache;
}

constexpr size_t kCacheLimit = 512;

// Partial listings, only while a trust lasts: a scan keeps one per
// directory, so the keys and nodes come from one arena, released whole.
class PartialListings {
 public:
  PartialListings() { map_.emplace(&arena_); }

  std::shared_ptr<Listing>* Find(std::string_view hostDir) {
    auto it = map_->find(hostDir);
    return it == map_->end() ? nullptr : &it->second;
  }
  void Keep(std::string_view hostDir, const std::shared_ptr<Listing>& listing) {
    // A key copied again leaves its old bytes behind: bound those too.
    if (map_->size() >= kCacheLimit || ++puts_ > 2 * kCacheLimit) clear();
    // Copied first, so that the key is hashed once; an entry already there
    // keeps its own copy.
    char* key = static_cast<char*>(arena_.allocate(hostDir.empty() ? 1 : hostDir.size(), 1));
    std::copy(hostDir.begin(), hostDir.end(), key);
    map_->insert_or_assign(std::string_view(key, hostDir.size()), listing);
  }
  void clear() {
    map_.reset();
    arena_.release();
    map_.emplace(&arena_);
    puts_ = 0;
  }

 private:
  using Map = std::pmr::unordered_map<std::string_view, std::shared_ptr<Listing>>;
  std::pmr::monotonic_buffer_resource arena_;
  std::optional<Map> map_;
  size_t puts_ = 0;
};

PartialListings& PartialCache() {
  static PartialListings cache;
  return cache;
}

uint64_t& Generation() {
  static uint64_t generation = 0;
  return generation;
}

int& TrustDepth() {
  static int depth = 0;
  return depth;
}

}  // namespace

void ForgetListings() {
  Cache().clear();
  PartialCache().clear();
  ++Generation();
}

uint64_t ListingGeneration() { return Generation(); }

bool ListingsTrusted() { return TrustDepth() > 0; }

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
  if (!wasCurrent || !e || e->isDir || !it->second->identity.known || stat(it->first.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    cache.erase(it);
    return;
  }
  it->second->identity = IdentityOf(st);
}

namespace {

// The size of the name of the record at `record`: the kernel ends a name
// with a NUL and pads the record to a multiple of 8 bytes, so that NUL is in
// the record's last 8 bytes; one word read finds it.  Bytes there before the
// name (the record's own fields) do not count.  Any other layout is scanned.
size_t NameSize(const char* record, size_t reclen) {
  constexpr size_t nameAt = offsetof(struct dirent64, d_name);
  if constexpr (std::endian::native == std::endian::little) {
    if (reclen >= nameAt + 1 && reclen % 8 == 0) {
      const size_t from = reclen - 8;
      uint64_t word = 0;
      std::memcpy(&word, record + from, sizeof word);
      if (from < nameAt) word |= (uint64_t{1} << (8 * (nameAt - from))) - 1;
      const uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
      if (zero != 0) return from + static_cast<size_t>(std::countr_zero(zero)) / 8 - nameAt;
    }
  }
  return strnlen(record + nameAt, reclen - nameAt);
}

constexpr size_t kReadSize = 32768;  // bytes asked of one getdents64

// Reads the names of an open directory with getdents64, which unlike
// opendir needs no second fstat; false with errno set on a failed read.
// Each read goes to names.Room() and its names, which view it, to
// names.Add.
template <typename Names>
bool ReadNames(int fd, Names& names) {
  for (;;) {
    char* const buf = names.Room();
    ssize_t n = getdents64(fd, buf, kReadSize);
    if (n < 0) return false;
    if (n == 0) return true;
    // Records are at least 24 bytes and hold their name.
    names.Reserve(static_cast<size_t>(n) / 24, static_cast<size_t>(n));
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      unsigned short reclen = 0;
      unsigned char type = DT_UNKNOWN;
      std::memcpy(&reclen, buf + at + offsetof(struct dirent64, d_reclen), sizeof reclen);
      std::memcpy(&type, buf + at + offsetof(struct dirent64, d_type), sizeof type);
      if (reclen == 0 || at + reclen > static_cast<size_t>(n)) return true;
      const size_t nameAt = at + offsetof(struct dirent64, d_name);
      const char* name = buf + nameAt;
      const size_t size = NameSize(buf + at, reclen);
      at += reclen;
      if (name[0] == '.' && (size == 1 || (size == 2 && name[1] == '.'))) continue;
      bool isDir = type == DT_DIR;
      // Symbolic links count as files, so that no walk can loop.
      if (type == DT_UNKNOWN && size < at - nameAt) {
        struct stat es {};
        isDir = fstatat(fd, name, &es, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(es.st_mode);
      }
      names.Add(std::string_view(name, size), isDir);
    }
    names.Used(static_cast<size_t>(n));
  }
}

// Reading straight into a listing: one read buffer serves every read.
struct IntoListing {
  Listing& listing;
  char* Room() {
    alignas(8) thread_local std::array<char, kReadSize> buf;
    return buf.data();
  }
  void Reserve(size_t entries, size_t bytes) { listing.Reserve(entries, bytes); }
  void Add(std::string_view name, bool isDir) { listing.Add(name, isDir); }
  void Used(size_t) {}
};

// The names of one directory in the order read, viewing the records as
// read: scratch space, kept between reads.  Each read has a block of its
// own, so nothing read is ever copied.
struct ReadOrder {
  struct Item {
    uint32_t at;  // block index * kReadSize + offset of the name in it
    uint16_t size;
    bool isDir;
  };
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t used = 0;  // blocks holding a read
  std::vector<Item> items;
  size_t dirs = 0, dirBytes = 0, nameBytes = 0;

  void Clear() {
    used = 0;
    items.clear();
    dirs = dirBytes = nameBytes = 0;
  }
  char* Room() {
    if (used == blocks.size()) blocks.push_back(std::make_unique_for_overwrite<char[]>(kReadSize));
    return blocks[used].get();
  }
  void Used(size_t) { ++used; }
  void Reserve(size_t, size_t) {}
  void Add(std::string_view name, bool isDir) {
    const auto offset = static_cast<size_t>(name.data() - blocks[used].get());
    items.push_back({static_cast<uint32_t>(used * kReadSize + offset), static_cast<uint16_t>(name.size()), isDir});
    nameBytes += name.size();
    if (isDir) {
      ++dirs;
      dirBytes += name.size();
    }
  }
  std::string_view Name(const Item& item) const {
    return std::string_view(blocks[item.at / kReadSize].get() + item.at % kReadSize, item.size);
  }
};

// Whether every directory's DOS name is its own spelling: valid, and in
// lower case or without a case twin (a twin in lower case takes the name;
// twins without one both get aliases).  Aliases never take a valid
// spelling; conversion to code page 437 is one to one and folding touches
// ASCII letters only, so two host names fold to one DOS name exactly when
// their bytes are equal ignoring ASCII case, and the twin of a valid name
// is valid too.  Files are compared only where length and hash agree with
// a directory's.
bool DirectoriesKeepTheirSpelling(const ReadOrder& read) {
  if (read.dirs == 0) return true;
  size_t cap = 8;
  while (cap < 2 * read.dirs) cap <<= 1;
  thread_local std::vector<uint32_t> table;  // item index + 1, 0 = free
  table.assign(cap, 0);
  const size_t mask = cap - 1;
  uint64_t lengths = 0;  // bit n: a directory's host name has n bytes
  for (size_t k = 0; k < read.items.size(); ++k) {
    const auto& item = read.items[k];
    if (!item.isDir) continue;
    const std::string_view name = read.Name(item);
    if (!IsValidSpelling(name)) return false;
    for (size_t s = FoldedHash(name) & mask;; s = (s + 1) & mask) {
      if (table[s] == 0) {
        table[s] = static_cast<uint32_t>(k + 1);
        break;
      }
      // Twin directories: the later one needs an alias.
      if (EqualIgnoringCase(read.Name(read.items[table[s] - 1]), name)) return false;
    }
    lengths |= uint64_t{1} << name.size();  // a valid name has at most 36 bytes
  }
  for (const auto& item : read.items) {
    if (item.isDir || item.size >= 64 || (lengths >> item.size & 1) == 0) continue;
    const std::string_view name = read.Name(item);
    for (size_t s = FoldedHash(name) & mask; table[s] != 0; s = (s + 1) & mask) {
      const std::string_view dir = read.Name(read.items[table[s] - 1]);
      if (EqualIgnoringCase(dir, name) && name != dir && !IsLowerSpelling(dir)) return false;
    }
  }
  return true;
}

void Keep(std::unordered_map<std::string, std::shared_ptr<Listing>>& cache, const std::string& hostDir,
          const std::shared_ptr<Listing>& listing) {
  if (cache.size() >= kCacheLimit) cache.clear();
  cache[hostDir] = listing;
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
  const bool trusted = ListingsTrusted();
  if (kept != cache.end() && trusted && kept->second->generation == Generation()) return kept->second;
  struct stat st {};
  DirIdentity identity;
  int fd = -1;
  if (kept != cache.end()) {
    // A kept listing costs one stat when the directory is unchanged.
    if (stat(hostDir.c_str(), &st) != 0) return Failed(errno, true);
    if (kept->second->identity == IdentityOf(st)) return kept->second;
    if (!S_ISDIR(st.st_mode)) return Failed(ENOTDIR, false);
    fd = open(hostDir.c_str(), kOpenFlags);
    if (fd < 0) return Failed(errno, false);
    identity = IdentityOf(st);
  } else {
    // Nothing kept: open first, and ask why only when that fails.
    fd = open(hostDir.c_str(), kOpenFlags);
    if (fd < 0) {
      const int err = errno;
      if (stat(hostDir.c_str(), &st) != 0) return Failed(errno, true);
      return Failed(S_ISDIR(st.st_mode) ? err : ENOTDIR, false);
    }
    // A trusted listing needs no identity: nothing checks it until the
    // trust ends, and then it is read again.
    if (!trusted) {
      if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return Failed(err, false);
      }
      identity = IdentityOf(st);
    }
  }
  auto listing = std::make_shared<Listing>();
  listing->identity = identity;
  listing->generation = Generation();
  IntoListing into{*listing};
  const bool read = ReadNames(fd, into);
  const int err = errno;
  close(fd);
  if (!read) return Failed(err, false);
  listing->AssignDosNames();
  Keep(cache, hostDir, listing);
  return listing;
}

namespace {

// Reading only the entries a lookup needs into a listing.
struct IntoCandidates {
  Listing& listing;
  std::string_view prefix;
  std::span<const std::string_view> also;
  char* Room() { return IntoListing{listing}.Room(); }
  void Reserve(size_t, size_t) {}
  void Add(std::string_view name, bool isDir) {
    if (LeadsWith(name, prefix) ||
        std::any_of(also.begin(), also.end(), [name](std::string_view a) { return EqualIgnoringCase(a, name); }))
      listing.Add(name, isDir);
  }
  void Used(size_t) {}
};

}  // namespace

std::shared_ptr<const Listing> ListCandidates(const std::string& hostDir, std::string_view foldedPrefix,
                                              std::span<const std::string_view> also) {
  // The last read is kept, as ListDirectory keeps its listings, while the
  // directory stands: a run looks the same name up more than once.
  struct Kept {
    std::string key;
    std::shared_ptr<Listing> listing;
  };
  static Kept& kept = *new Kept;
  std::string key = hostDir;
  key += '\0';
  key += foldedPrefix;
  for (std::string_view a : also) {
    key += '\0';
    key += a;
  }
  struct stat st {};
  if (kept.listing && kept.listing->identity.known && kept.key == key &&
      kept.listing->generation == Generation() && stat(hostDir.c_str(), &st) == 0 &&
      kept.listing->identity == IdentityOf(st))
    return kept.listing;
  const int fd = open(hostDir.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) {
    const int err = errno;
    if (stat(hostDir.c_str(), &st) != 0) return Failed(errno, true);
    return Failed(S_ISDIR(st.st_mode) ? err : ENOTDIR, false);
  }
  auto listing = std::make_shared<Listing>();
  listing->generation = Generation();
  listing->partial = true;
  if (fstat(fd, &st) == 0) listing->identity = IdentityOf(st);
  IntoCandidates into{*listing, foldedPrefix, also};
  const bool read = ReadNames(fd, into);
  const int err = errno;
  close(fd);
  if (!read) return Failed(err, false);
  listing->AssignDosNames();
  kept = {std::move(key), listing};
  return listing;
}

std::shared_ptr<const Listing> ListDirectories(const std::string& hostDir) {
  if (!ListingsTrusted()) return ListDirectory(hostDir);
  auto& partial = PartialCache();
  if (auto* kept = partial.Find(hostDir); kept && (*kept)->generation == Generation()) return *kept;
  // A full listing already kept serves as well; ListDirectory also knows
  // whether one kept from before the trust still stands.
  if (Cache().count(hostDir) != 0) return ListDirectory(hostDir);
  const int fd = open(hostDir.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return ListDirectory(hostDir);  // it finds out why
  thread_local ReadOrder read;
  read.Clear();
  const bool ok = ReadNames(fd, read);
  close(fd);
  if (!ok) return ListDirectory(hostDir);
  auto listing = std::make_shared<Listing>();
  listing->generation = Generation();
  listing->partial = DirectoriesKeepTheirSpelling(read);
  if (listing->partial)
    listing->Reserve(read.dirs, read.dirBytes);
  else
    listing->Reserve(read.items.size(), read.nameBytes);
  for (const auto& item : read.items) {
    if (item.isDir || !listing->partial) listing->Add(read.Name(item), item.isDir);
  }
  listing->AssignDosNames();
  // The full listing is exact: kept as ListDirectory keeps what it reads.
  // A partial one without entries answers nothing: every lookup in it goes
  // to the full listing.
  if (!listing->partial)
    Keep(Cache(), hostDir, listing);
  else if (!listing->entries.empty())
    partial.Keep(hostDir, listing);
  return listing;
}

}  // namespace dos::host

namespace dos {

// Only what is read under this trust is trusted, not what an earlier one read.
TrustedListings::TrustedListings() {
  if (host::TrustDepth()++ == 0) ++host::Generation();
}
TrustedListings::~TrustedListings() {
  if (--host::TrustDepth() == 0) host::PartialCache().clear();
}

}  // namespace dos
