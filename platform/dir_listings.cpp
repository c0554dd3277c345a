// Reading host directories into listings, and keeping them while the
// directories stand: the full listings, and a scan's directories-only ones.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <unordered_map>

#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/posix/directory_listing.h"
#include "platform/posix/path_status.h"

namespace dos::host {

namespace {

DirIdentity IdentityOf(const PathStatus& st) { return DirIdentity{st.device, st.inode, st.modified, st.changed, true}; }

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
  PathStatus st;
  if (it == Cache().end() || GetPathStatus(it->first, st) != HostError::kNone ||
      !(it->second->identity == IdentityOf(st)))
    return nullptr;
  return it->second;
}

void NoteReplaced(const std::string& hostDir, std::string_view name, bool wasCurrent) {
  auto& cache = Cache();
  auto it = cache.find(CacheKey(hostDir));
  if (it == cache.end()) return;
  const DirEntry* e = it->second->FindHost(name);
  PathStatus st;
  if (!wasCurrent || !e || e->isDir || !it->second->identity.known ||
      GetPathStatus(it->first, st) != HostError::kNone || !st.directory) {
    cache.erase(it);
    return;
  }
  it->second->identity = IdentityOf(st);
}

namespace {

constexpr size_t kReadSize = kDirectoryReadSize;

// Reading straight into a listing, made once the directory has opened:
// one read buffer serves every read.
struct IntoListing : EntrySink {
  std::shared_ptr<Listing> listing;
  char* Room() override {
    if (!listing) listing = std::make_shared<Listing>();
    alignas(8) thread_local std::array<char, kReadSize> buf;
    return buf.data();
  }
  void Reserve(size_t entries, size_t bytes) override { listing->Reserve(entries, bytes); }
  void Add(std::string_view name, bool isDir) override { listing->Add(name, isDir); }
  void Used() override {}
};

// The names of one directory in the order read, viewing the records as
// read: scratch space, kept between reads.  Each read has a block of its
// own, so nothing read is ever copied.
struct ReadOrder final : EntrySink {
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
  char* Room() override {
    if (used == blocks.size()) blocks.push_back(std::make_unique_for_overwrite<char[]>(kReadSize));
    return blocks[used].get();
  }
  void Used() override { ++used; }
  void Reserve(size_t, size_t) override {}
  void Add(std::string_view name, bool isDir) override {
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
// spelling, and one with a "~" that is not in lower case may read as an
// alias and get one itself (told here without its code-page-437 form: such
// names are rare, and the full listing settles them).  Conversion to code
// page 437 is one to one and folding touches ASCII letters only, so two
// host names fold to one DOS name exactly when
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
    if (!IsLowerSpelling(name) && name.find('~') != std::string_view::npos) return false;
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

std::shared_ptr<Listing> Failed(HostError err, bool statFailed) {
  auto failed = std::make_shared<Listing>();
  failed->error = err;
  failed->statFailed = statFailed;
  return failed;
}

// Why a directory that could not be opened was not: a lookup of the path
// tells whether the directory itself is missing.
std::shared_ptr<Listing> NotOpened(const std::string& hostDir, HostError openError) {
  PathStatus st;
  if (const HostError err = GetPathStatus(hostDir, st); err != HostError::kNone) return Failed(err, true);
  return Failed(st.directory ? openError : HostError::kNotDirectory, false);
}

}  // namespace

std::shared_ptr<const Listing> ListDirectory(const std::string& hostDir) {
  auto& cache = Cache();
  auto kept = cache.find(hostDir);
  const bool trusted = ListingsTrusted();
  if (kept != cache.end() && trusted && kept->second->generation == Generation()) return kept->second;
  PathStatus st;
  DirIdentity identity;
  if (kept != cache.end()) {
    // A kept listing costs one stat when the directory is unchanged.
    if (const HostError err = GetPathStatus(hostDir, st); err != HostError::kNone) return Failed(err, true);
    if (kept->second->identity == IdentityOf(st)) return kept->second;
    if (!st.directory) return Failed(HostError::kNotDirectory, false);
    identity = IdentityOf(st);
  }
  // Nothing kept: open first, and ask why only when that fails.  A trusted
  // listing needs no identity: nothing checks it until the trust ends, and
  // then it is read again.  An identity asked of the opened directory costs
  // no second lookup of its path.
  const bool identify = kept == cache.end() && !trusted;
  IntoListing into;
  const DirectoryRead read = ReadDirectory(hostDir, into, identify ? &st : nullptr);
  if (read.open != HostError::kNone)
    return kept != cache.end() ? Failed(read.open, false) : NotOpened(hostDir, read.open);
  if (read.status != HostError::kNone) return Failed(read.status, false);
  if (read.read != HostError::kNone) return Failed(read.read, false);
  if (identify) identity = IdentityOf(st);
  std::shared_ptr<Listing>& listing = into.listing;
  listing->identity = identity;
  listing->generation = Generation();
  listing->AssignDosNames();
  Keep(cache, hostDir, listing);
  return std::move(listing);
}

namespace {

// Reading only the entries a lookup needs into a listing.
struct IntoCandidates final : IntoListing {
  std::string_view prefix;
  std::span<const std::string_view> also;
  IntoCandidates(std::string_view p, std::span<const std::string_view> a) : prefix(p), also(a) {}
  void Reserve(size_t, size_t) override {}
  void Add(std::string_view name, bool isDir) override {
    // Most names of a big directory differ from the prefix in their first
    // byte, or from the names wanted in their size: told here, without a call.
    const unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    const bool mayLead = prefix.empty() || first >= 0x80 || (first != 0 && FoldAscii(first) == prefix[0]);
    if ((mayLead && LeadsWith(name, prefix)) || std::any_of(also.begin(), also.end(), [name](std::string_view a) {
          return a.size() == name.size() && EqualIgnoringCase(a, name);
        }))
      listing->Add(name, isDir);
  }
  static char FoldAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }
};

// A read of candidates, kept while its directory stands: a run looks the
// same names up more than once, by host name and by DOS name.
struct KeptCandidates {
  std::string dir, prefix;
  std::vector<std::string> also;
  std::shared_ptr<Listing> listing;

  // Whether it holds every entry that a read for foldedPrefix and `wanted` would.
  bool Covers(std::string_view foldedPrefix, std::span<const std::string_view> wanted) const {
    return foldedPrefix.starts_with(prefix) && std::all_of(wanted.begin(), wanted.end(), [this](std::string_view a) {
             return LeadsWith(a, prefix) ||
                    std::any_of(also.begin(), also.end(), [a](const std::string& k) { return EqualIgnoringCase(k, a); });
           });
  }
};

constexpr size_t kKeptCandidatesLimit = 32;

// Never destroyed, as Cache().
std::vector<KeptCandidates>& CandidatesCache() {
  static auto& kept = *new std::vector<KeptCandidates>;
  return kept;
}

}  // namespace

std::shared_ptr<const Listing> ListCandidates(const std::string& hostDir, std::string_view foldedPrefix,
                                              std::span<const std::string_view> also) {
  auto& cache = CandidatesCache();
  std::erase_if(cache, [](const KeptCandidates& k) { return k.listing->generation != Generation(); });
  PathStatus st;
  bool statted = false;
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->dir != hostDir) {
      ++it;
      continue;
    }
    if (!statted && GetPathStatus(hostDir, st) != HostError::kNone) break;
    statted = true;
    if (!(it->listing->identity == IdentityOf(st))) {
      it = cache.erase(it);  // the directory has changed since
      continue;
    }
    if (it->Covers(foldedPrefix, also)) return it->listing;
    ++it;
  }
  IntoCandidates into{foldedPrefix, also};
  const DirectoryRead read = ReadDirectory(hostDir, into, &st);
  if (read.open != HostError::kNone) return NotOpened(hostDir, read.open);
  if (read.read != HostError::kNone) return Failed(read.read, false);
  std::shared_ptr<Listing>& listing = into.listing;
  listing->generation = Generation();
  listing->partial = true;
  if (read.status == HostError::kNone) listing->identity = IdentityOf(st);
  listing->AssignDosNames();
  if (listing->identity.known) {
    if (cache.size() >= kKeptCandidatesLimit) cache.erase(cache.begin());
    cache.push_back({hostDir, std::string(foldedPrefix), std::vector<std::string>(also.begin(), also.end()), listing});
  }
  return listing;
}

std::shared_ptr<const Listing> ListDirectories(const std::string& hostDir) {
  if (!ListingsTrusted()) return ListDirectory(hostDir);
  auto& partial = PartialCache();
  if (auto* kept = partial.Find(hostDir); kept && (*kept)->generation == Generation()) return *kept;
  // A full listing already kept serves as well; ListDirectory also knows
  // whether one kept from before the trust still stands.
  if (Cache().count(hostDir) != 0) return ListDirectory(hostDir);
  thread_local ReadOrder read;
  read.Clear();
  const DirectoryRead result = ReadDirectory(hostDir, read);
  // ListDirectory finds out why a read failed.
  if (result.open != HostError::kNone || result.read != HostError::kNone) return ListDirectory(hostDir);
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
