// DOS names of host entries: the host spelling where it is a valid DOS
// name, else an alias, decided over one directory's names at once.
#include <algorithm>
#include <array>
#include <charconv>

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

// FNV-1a of the folded bytes.
constexpr uint32_t kHashStart = 2166136261u;
inline uint32_t HashStep(uint32_t h, char c) { return (h ^ FoldByte(c)) * 16777619u; }

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

uint32_t FoldedHash(std::string_view s) {
  uint32_t h = kHashStart;
  for (char c : s) h = HashStep(h, c);
  return h;
}

namespace {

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

}  // namespace dos::host
