#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"

namespace dos::host {

namespace {

constexpr bool AllowedInDosName(unsigned b) {
  if (b <= 0x20 || b == 0x7F || b == 0xFF) return false;  // blanks and controls
  switch (b) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return false;
    default:
      return true;
  }
}

constexpr auto kAllowed = [] {
  std::array<bool, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = AllowedInDosName(b);
  return t;
}();

constexpr auto kFolded = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  return t;
}();

inline uint8_t FoldByte(char c) { return kFolded[static_cast<uint8_t>(c)]; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

// FNV-1a of the folded bytes.
constexpr uint32_t kHashStart = 2166136261u;
inline uint32_t HashStep(uint32_t h, char c) { return (h ^ FoldByte(c)) * 16777619u; }

uint32_t FoldedHash(std::string_view s) {
  uint32_t h = kHashStart;
  for (char c : s) h = HashStep(h, c);
  return h;
}

// Eight bytes from `at` on in big-endian order, zeros past the end: most
// names differ in their first sixteen bytes, so a sort compares integers
// instead of strings.
uint64_t SortKey(std::string_view s, size_t at) {
  uint64_t k = 0;
  for (size_t i = at; i < at + 8; ++i) k = (k << 8) | (i < s.size() ? static_cast<uint8_t>(s[i]) : 0u);
  return k;
}

// The slot of byFolded that holds the entry whose DOS name equals `name`
// ignoring case, else the free slot where it would go.
template <typename Table, typename DosOf>
auto& SlotOf(Table& table, std::string_view name, uint32_t hash, DosOf dosOf) {
  const size_t mask = table.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    auto& slot = table[s];
    if (slot == 0 || EqualIgnoringCase(dosOf(slot - 1), name)) return slot;
  }
}

// Counters of the alias numbers, one per folded prefix of at most
// kDosNameMax - 2 bytes: open addressing, sized for the aliases of one
// directory.
class AliasCounters {
 public:
  explicit AliasCounters(size_t count) {
    size_t cap = 8;
    while (cap < 2 * count) cap <<= 1;
    slots_.resize(cap);
  }
  unsigned& Of(std::string_view prefix) {
    Key key{};
    key.size = static_cast<uint8_t>(std::min(prefix.size(), key.bytes.size()));
    for (size_t i = 0; i < key.size; ++i) key.bytes[i] = static_cast<char>(FoldByte(prefix[i]));
    const std::string_view folded(key.bytes.data(), key.size);
    const size_t mask = slots_.size() - 1;
    for (size_t s = FoldedHash(folded) & mask;; s = (s + 1) & mask) {
      Slot& slot = slots_[s];
      if (!slot.used) {
        slot.used = true;
        slot.key = key;
        return slot.next;
      }
      if (std::string_view(slot.key.bytes.data(), slot.key.size) == folded) return slot.next;
    }
  }

 private:
  struct Key {
    std::array<char, kDosNameMax - 2> bytes;
    uint8_t size;
  };
  struct Slot {
    Key key{};
    bool used = false;
    unsigned next = 0;
  };
  std::vector<Slot> slots_;
};

}  // namespace

std::string FoldCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(FoldByte(c));
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

bool IsDosNameByte(uint8_t b) { return kAllowed[b]; }

bool IsDosName(std::string_view cp437) {
  if (cp437.empty() || cp437.size() > kDosNameMax) return false;
  return std::all_of(cp437.begin(), cp437.end(),
                     [](char c) { return IsDosNameByte(static_cast<uint8_t>(c)); });
}

bool IsValidSpelling(std::string_view hostName) {
  size_t size = 0;
  for (size_t i = 0; i < hostName.size();) {
    uint8_t b = static_cast<uint8_t>(hostName[i]);
    if (b < 0x80)
      ++i;
    else if (!NextCp437(hostName, i, b))
      return false;
    if (!kAllowed[b] || ++size > kDosNameMax) return false;
  }
  return size != 0;
}

std::vector<Listing::Pending>& Listing::SparePending() {
  thread_local std::vector<Pending> spare;
  return spare;
}

void Listing::StartPending() {
  if (pending_.capacity() != 0) return;
  pending_.swap(SparePending());
  pending_.clear();
}

void Listing::Add(std::string_view hostName, bool isDir) {
  StartPending();
  pending_.push_back({SortKey(hostName, 0), SortKey(hostName, 8), static_cast<uint32_t>(names_.size()),
                      static_cast<uint16_t>(hostName.size()), isDir});
  names_.append(hostName);
}

void Listing::Reserve(size_t entryCount, size_t nameBytes) {
  StartPending();
  pending_.reserve(pending_.size() + entryCount);
  names_.reserve(names_.size() + nameBytes);
}

void Listing::AssignDosNames() {
  auto hostOf = [this](const Pending& p) { return std::string_view(names_.data() + p.at, p.size); };
  std::sort(pending_.begin(), pending_.end(), [&](const Pending& a, const Pending& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    return hostOf(a) < hostOf(b);
  });
  const size_t n = pending_.size();
  // Where each DOS name lies in names_: views are taken once nothing more
  // is appended.  Scratch space, kept between listings.
  struct Dos {
    uint32_t at;
    uint8_t size;
  };
  thread_local std::vector<Dos> dos;
  dos.assign(n, Dos{0, 0});
  auto dosOf = [&](size_t k) { return std::string_view(names_.data() + dos[k].at, dos[k].size); };
  size_t cap = n == 0 ? 0 : 8;
  while (cap != 0 && cap < 2 * n) cap <<= 1;
  byFolded_.assign(cap, 0);

  // The entries that need an alias, in host order, with the start of the
  // name in code page 437: an alias keeps at most kDosNameMax - 2 of it.
  struct Alias {
    uint32_t index;
    uint8_t size;
    std::array<char, kDosNameMax - 2> prefix;
  };
  thread_local std::vector<Alias> aliases;
  aliases.clear();
  for (size_t k = 0; k < n; ++k) {
    const std::string_view h = hostOf(pending_[k]);
    // Most names are plain ASCII, which is its own code-page-437 form.
    uint32_t hash = kHashStart;
    size_t i = 0;
    while (i < h.size()) {
      const auto b = static_cast<uint8_t>(h[i]);
      if (b >= 0x80 || !kAllowed[b]) break;
      hash = HashStep(hash, h[i]);
      ++i;
    }
    std::string_view start = h.substr(0, i);
    bool valid = i == h.size() && i <= kDosNameMax;
    bool converted = false;
    std::array<char, kDosNameMax + 1> cp;
    if (i < h.size() && static_cast<uint8_t>(h[i]) >= 0x80 && i <= kDosNameMax) {
      // The code-page-437 form up to the first character that may not stand
      // in a DOS name; one byte past kDosNameMax already rules the name out.
      std::copy_n(h.begin(), i, cp.begin());
      size_t size = i;
      bool allowed = true;
      while (i < h.size() && size < cp.size()) {
        uint8_t b = 0;
        if (!NextCp437(h, i, b) || !kAllowed[b]) {
          allowed = false;
          break;
        }
        cp[size++] = static_cast<char>(b);
        hash = HashStep(hash, static_cast<char>(b));
      }
      start = std::string_view(cp.data(), size);
      valid = allowed && i == h.size() && size <= kDosNameMax;
      converted = true;
    }
    if (valid) {
      uint32_t& slot = SlotOf(byFolded_, start, hash, dosOf);
      if (slot == 0) {
        if (converted) {
          dos[k] = {static_cast<uint32_t>(names_.size()), static_cast<uint8_t>(start.size())};
          names_.append(start);
        } else {
          dos[k] = {pending_[k].at, static_cast<uint8_t>(start.size())};
        }
        slot = static_cast<uint32_t>(k + 1);
        continue;
      }
    }
    Alias a{static_cast<uint32_t>(k), static_cast<uint8_t>(std::min(start.size(), kDosNameMax - 2)), {}};
    std::copy_n(start.begin(), a.size, a.prefix.begin());
    aliases.push_back(a);
  }

  // Aliases never take a name that a valid host spelling holds.  Prefixes
  // that agree in their first kDosNameMax - 2 characters (folded) yield the
  // same alias for every number, so they share one counter: every number
  // below it is taken, and a run of such names costs one pass, not a square.
  if (!aliases.empty()) {
    names_.reserve(names_.size() + kDosNameMax * aliases.size());
    AliasCounters counters(aliases.size());
    for (const Alias& a : aliases) {
      const std::string_view prefix(a.prefix.data(), a.size);
      unsigned& number = counters.Of(prefix);
      std::array<char, kDosNameMax + 8> alias;
      for (;;) {
        std::array<char, 12> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), ++number).ptr;
        const size_t tail = 1 + static_cast<size_t>(end - digits.data());
        const size_t keep = std::min(prefix.size(), kDosNameMax - std::min(tail, kDosNameMax));
        std::copy_n(prefix.begin(), keep, alias.begin());
        alias[keep] = '~';
        std::copy(digits.data(), end, alias.begin() + static_cast<ptrdiff_t>(keep + 1));
        const std::string_view name(alias.data(), keep + tail);
        uint32_t& slot = SlotOf(byFolded_, name, FoldedHash(name), dosOf);
        if (slot != 0) continue;
        dos[a.index] = {static_cast<uint32_t>(names_.size()), static_cast<uint8_t>(name.size())};
        names_.append(name);
        slot = a.index + 1;
        break;
      }
    }
  }

  entries.resize(n);
  for (size_t k = 0; k < n; ++k) {
    entries[k].host = ListedName(hostOf(pending_[k]));
    entries[k].dos = ListedName(dosOf(k));
    entries[k].isDir = pending_[k].isDir;
  }
  // The larger space stays for the next listing.
  if (pending_.capacity() > SparePending().capacity()) pending_.swap(SparePending());
  std::vector<Pending>().swap(pending_);
}

const DirEntry* Listing::FindDos(std::string_view dosName) const {
  if (byFolded_.empty() || dosName.size() > kDosNameMax) return nullptr;
  const uint32_t slot = SlotOf(byFolded_, dosName, FoldedHash(dosName), [this](size_t k) -> std::string_view { return entries[k].dos; });
  return slot == 0 ? nullptr : &entries[slot - 1];
}

const DirEntry* Listing::FindHost(std::string_view hostName) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), hostName,
                             [](const DirEntry& e, std::string_view n) { return std::string_view(e.host) < n; });
  return it != entries.end() && std::string_view(it->host) == hostName ? &*it : nullptr;
}

const DirEntry* Listing::FindHostIgnoringCase(std::string_view hostName) const {
  for (const auto& e : entries) {
    if (EqualIgnoringCase(e.host, hostName)) return &e;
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

// Whether every directory's DOS name is its own spelling: valid, and no
// entry that sorts before it takes that name.  Valid names are given before
// any alias, and aliases never take one; conversion to code page 437 is one
// to one and folding touches ASCII letters only, so two host names fold to
// one DOS name exactly when their bytes are equal ignoring ASCII case, and
// the twin of a valid name is valid too.  Files are compared only where
// length and hash agree with a directory's.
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
      if (EqualIgnoringCase(dir, name) && name < dir) return false;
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
