// DOS names of host entries: the host spelling where it is a valid DOS
// name, else an alias, decided over one directory's names at once.
#include <algorithm>
#include <array>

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

bool IsLowerSpelling(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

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

namespace {

// An alias is the name's leading allowed characters, "~" and a code of the
// whole host name.  Should two names of one directory come out alike, both
// take the alias of the next round instead, and nobody takes that one: so a
// new sibling never makes an old alias mean another entry.  The code grows
// by one character a round, so aliases of different rounds never meet.
constexpr size_t kFirstCodeSize = 4;
constexpr size_t kPrefixMax = kDosNameMax - 1 - kFirstCodeSize;
constexpr size_t kRounds = kDosNameMax - kFirstCodeSize;  // the last keeps no prefix
constexpr std::string_view kCodeDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

// FNV-1a of the host bytes as they are: case twins get codes of their own.
uint64_t NameHash(std::string_view host) {
  uint64_t h = 14695981039346656037u;
  for (char c : host) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211u;
  return h;
}

// The code value of a round: splitmix64, so rounds are independent.
uint64_t RoundValue(uint64_t hash, size_t round) {
  uint64_t z = hash + (round + 1) * 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

struct AliasName {
  std::array<char, kDosNameMax> bytes;
  uint8_t size;
  std::string_view view() const { return std::string_view(bytes.data(), size); }
};

AliasName MakeAlias(std::string_view prefix, uint64_t value, size_t round) {
  const size_t codeSize = kFirstCodeSize + round;
  AliasName a{};
  const size_t keep = std::min(prefix.size(), kDosNameMax - 1 - codeSize);
  for (size_t i = 0; i < keep; ++i) a.bytes[i] = static_cast<char>(FoldByte(prefix[i]));
  a.bytes[keep] = '~';
  for (size_t i = codeSize; i > 0; --i) {
    a.bytes[keep + i] = kCodeDigits[value % kCodeDigits.size()];
    value /= kCodeDigits.size();
  }
  a.size = static_cast<uint8_t>(keep + 1 + codeSize);
  return a;
}

size_t TableSize(size_t count) {
  size_t cap = 8;
  while (cap < 2 * count) cap <<= 1;
  return cap;
}

// A host name's leading characters that may stand in a DOS name, in code
// page 437, and whether they are the whole name and a valid one.
struct Spelling {
  std::string_view start;  // in the host name itself, or in the room given
  uint32_t hash;           // FoldedHash of start
  bool valid;
  bool converted;  // start lies in the room given
};

Spelling SpellingOf(std::string_view h, std::array<char, kDosNameMax + 1>& room) {
  // Most names are plain ASCII, which is its own code-page-437 form.
  uint32_t hash = kHashStart;
  size_t i = 0;
  while (i < h.size()) {
    const auto b = static_cast<uint8_t>(h[i]);
    if (b >= 0x80 || !kAllowed[b]) break;
    hash = HashStep(hash, h[i]);
    ++i;
  }
  if (i == h.size() || static_cast<uint8_t>(h[i]) < 0x80 || i > kDosNameMax)
    return {h.substr(0, i), hash, i == h.size() && i <= kDosNameMax, false};
  // The code-page-437 form up to the first character that may not stand
  // in a DOS name; one byte past kDosNameMax already rules the name out.
  std::copy_n(h.begin(), i, room.begin());
  size_t size = i;
  bool allowed = true;
  while (i < h.size() && size < room.size()) {
    uint8_t b = 0;
    if (!NextCp437(h, i, b) || !kAllowed[b]) {
      allowed = false;
      break;
    }
    room[size++] = static_cast<char>(b);
    hash = HashStep(hash, static_cast<char>(b));
  }
  return {std::string_view(room.data(), size), hash, allowed && i == h.size() && size <= kDosNameMax, true};
}

}  // namespace

// The work space of AssignDosNames, one per thread, kept between listings.
struct Listing::Naming {
  // Where an entry's DOS name lies in names_, once it has one.
  struct Dos {
    uint32_t at;
    uint8_t size;
    uint32_t hash;  // FoldedHash of the name
  };
  // An entry that needs an alias, with the start of its name in code page 437.
  struct Wanted {
    uint32_t index;
    uint8_t size;
    std::array<char, kPrefixMax> prefix;
    uint64_t hash;
  };
  struct Made {
    uint32_t index;
    AliasName name;
    uint32_t hash;
  };

  std::vector<Dos> dos;              // by entry index
  std::vector<uint32_t> spellings;   // the valid spellings by folded name: entry index + 1, 0 = free
  std::vector<uint8_t> keeps;        // by entry index: it keeps its spelling
  bool tildeSpelled = false;         // an alias can equal a spelling only then
  std::vector<Made> made;            // the aliases the rounds gave

  // One round of the aliases: the entries that want one in it, then those
  // for the next round.
  std::vector<Wanted> round, next;
  std::vector<AliasName> tried;      // by position in `round`
  std::vector<uint32_t> triedHash;
  std::vector<uint32_t> alike;       // position of the first alike + 1
  std::vector<uint32_t> counts;
  std::vector<uint32_t> table;       // position + 1, 0 = free
};

Listing::Naming& Listing::NamingSpace() {
  thread_local Naming space;
  return space;
}

std::string_view Listing::DosOf(const Naming& s, size_t k) const {
  return std::string_view(names_.data() + s.dos[k].at, s.dos[k].size);
}

void Listing::WantAlias(Naming& s, size_t k, std::string_view start) const {
  const std::string_view host(names_.data() + pending_[k].at, pending_[k].size);
  Naming::Wanted w{static_cast<uint32_t>(k), static_cast<uint8_t>(std::min(start.size(), kPrefixMax)), {},
                   NameHash(host)};
  std::copy_n(start.begin(), w.size, w.prefix.begin());
  s.round.push_back(w);
}

void Listing::SortPending() {
  auto hostOf = [this](const Pending& p) { return std::string_view(names_.data() + p.at, p.size); };
  std::sort(pending_.begin(), pending_.end(), [&](const Pending& a, const Pending& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    return hostOf(a) < hostOf(b);
  });
}

// The valid spellings, by folded name: every one of them stays out of
// reach of the aliases, whether or not its entry keeps it.  Of case twins
// the one spelled in lower case keeps the name; without one, none does.
void Listing::TakeOwnSpellings(Naming& s) {
  const size_t n = pending_.size();
  s.dos.assign(n, Naming::Dos{0, 0, 0});
  s.spellings.assign(n == 0 ? 0 : TableSize(n), 0);
  s.keeps.assign(n, 0);
  s.tildeSpelled = false;
  s.round.clear();
  auto dosOf = [&](size_t k) { return DosOf(s, k); };
  for (size_t k = 0; k < n; ++k) {
    const std::string_view h(names_.data() + pending_[k].at, pending_[k].size);
    std::array<char, kDosNameMax + 1> cp;
    const Spelling sp = SpellingOf(h, cp);
    const std::string_view start = sp.start;
    // A spelling that reads as an alias but is not in lower case would
    // take a sibling's alias in other letters: it gets one of its own.
    if (!sp.valid || (AliasTildeAt(start) != std::string_view::npos && !IsLowerSpelling(start))) {
      WantAlias(s, k, start);
      continue;
    }
    if (sp.converted) {
      s.dos[k] = {static_cast<uint32_t>(names_.size()), static_cast<uint8_t>(start.size()), sp.hash};
      names_.append(start);
    } else {
      s.dos[k] = {pending_[k].at, static_cast<uint8_t>(start.size()), sp.hash};
    }
    if (start.find('~') != std::string_view::npos) s.tildeSpelled = true;
    uint32_t& slot = SlotOf(s.spellings, start, sp.hash, dosOf);
    if (slot == 0) {
      slot = static_cast<uint32_t>(k + 1);
      s.keeps[k] = 1;
      continue;
    }
    const size_t twin = slot - 1;
    if (IsLowerSpelling(start)) {
      // Conversion is one to one, so the twin is not in lower case.
      if (s.keeps[twin]) WantAlias(s, twin, dosOf(twin));
      s.keeps[twin] = 0;
      slot = static_cast<uint32_t>(k + 1);
      s.keeps[k] = 1;
      continue;
    }
    if (s.keeps[twin] && !IsLowerSpelling(dosOf(twin))) {
      WantAlias(s, twin, dosOf(twin));
      s.keeps[twin] = 0;
    }
    WantAlias(s, k, start);
  }
}

// The rounds of aliases over every entry that wants one.
void Listing::AliasRounds(Naming& s) {
  auto dosOf = [&](size_t k) { return DosOf(s, k); };
  auto spelled = [&](std::string_view name, uint32_t hash) {
    return s.tildeSpelled && SlotOf(s.spellings, name, hash, dosOf) != 0;
  };
  s.made.clear();
  for (size_t round = 0; round < kRounds && !s.round.empty(); ++round) {
    const size_t m = s.round.size();
    const bool last = round + 1 == kRounds;
    if (last) {
      std::sort(s.round.begin(), s.round.end(),
                [](const Naming::Wanted& a, const Naming::Wanted& b) { return a.index < b.index; });
    }
    s.tried.resize(m);
    s.triedHash.resize(m);
    s.alike.assign(m, 0);
    s.counts.assign(m, 0);
    s.table.assign(TableSize(2 * m), 0);  // room for the last round's own codes
    auto triedOf = [&](size_t p) { return s.tried[p].view(); };
    for (size_t p = 0; p < m; ++p) {
      const Naming::Wanted& w = s.round[p];
      s.tried[p] = MakeAlias(std::string_view(w.prefix.data(), w.size), RoundValue(w.hash, round), round);
      s.triedHash[p] = FoldedHash(s.tried[p].view());
      uint32_t& slot = SlotOf(s.table, s.tried[p].view(), s.triedHash[p], triedOf);
      if (slot == 0) slot = static_cast<uint32_t>(p + 1);
      s.alike[p] = slot;
      ++s.counts[slot - 1];
    }
    s.next.clear();
    for (size_t p = 0; p < m; ++p) {
      if (s.counts[s.alike[p] - 1] == 1 && !spelled(s.tried[p].view(), s.triedHash[p])) {
        s.made.push_back({s.round[p].index, s.tried[p], s.triedHash[p]});
      } else if (!last) {
        s.next.push_back(s.round[p]);
      } else {
        // Only names whose hashes agree in all 64 bits get here: they
        // take the next free codes in host order.
        uint64_t value = RoundValue(s.round[p].hash, round);
        for (;;) {
          const AliasName a = MakeAlias({}, ++value, round);
          const uint32_t hash = FoldedHash(a.view());
          uint32_t& slot = SlotOf(s.table, a.view(), hash, triedOf);
          if (slot != 0 || spelled(a.view(), hash)) continue;
          s.tried.push_back(a);
          slot = static_cast<uint32_t>(s.tried.size());
          s.made.push_back({s.round[p].index, a, hash});
          break;
        }
      }
    }
    s.round.swap(s.next);
  }
}

// The DOS names found, each at the place of its entry, and the index by
// folded DOS name.
void Listing::MakeIndex(Naming& s) {
  const size_t n = pending_.size();
  names_.reserve(names_.size() + kDosNameMax * s.made.size());
  for (const Naming::Made& a : s.made) {
    s.dos[a.index] = {static_cast<uint32_t>(names_.size()), a.name.size, a.hash};
    names_.append(a.name.view());
  }
  byFolded_.assign(n == 0 ? 0 : TableSize(n), 0);
  entries.resize(n);
  for (size_t k = 0; k < n; ++k) {
    entries[k].host = ListedName(std::string_view(names_.data() + pending_[k].at, pending_[k].size));
    entries[k].dos = ListedName(DosOf(s, k));
    entries[k].isDir = pending_[k].isDir;
    SlotOf(byFolded_, entries[k].dos, s.dos[k].hash,
           [this](size_t e) -> std::string_view { return entries[e].dos; }) = static_cast<uint32_t>(k + 1);
  }
}

void Listing::AssignDosNames() {
  SortPending();
  Naming& s = NamingSpace();
  TakeOwnSpellings(s);
  AliasRounds(s);
  MakeIndex(s);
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
  const DirEntry* found = nullptr;
  for (const auto& e : entries) {
    if (!EqualIgnoringCase(e.host, hostName) || IsValidSpelling(e.host)) continue;
    if (found) return nullptr;  // case twins: which one is meant is not known
    found = &e;
  }
  return found;
}

// One name looked up without naming the whole directory.  An entry's DOS
// name is decided by the entries whose leading characters start as its
// alias does: its case twins, the spellings its aliases must avoid, and
// the names its alias meets in each round, which all share that round's
// prefix.  So the entries that lead with a prefix of k characters decide
// among themselves every DOS name of the rounds whose prefix may be k long.

size_t AliasTildeAt(std::string_view name) {
  // The alias shape with the shortest prefix that name fits: a "~", then a
  // code of one round's size.
  for (size_t j = 0; j < name.size(); ++j) {
    if (name[j] != '~') continue;
    const size_t codeSize = name.size() - j - 1;
    if (codeSize < kFirstCodeSize || j > kDosNameMax - 1 - codeSize) continue;
    const std::string_view code = name.substr(j + 1);
    if (std::all_of(code.begin(), code.end(),
                    [](char c) { return kCodeDigits.find(static_cast<char>(FoldByte(c))) != std::string_view::npos; }))
      return j;
  }
  return std::string_view::npos;
}

std::string CandidatePrefix(std::string_view dosName) {
  return FoldCase(dosName.substr(0, AliasTildeAt(dosName)));
}

bool LeadsWith(std::string_view hostName, std::string_view foldedPrefix) {
  size_t i = 0;
  for (const char want : foldedPrefix) {
    if (i >= hostName.size()) return false;
    uint8_t b = static_cast<uint8_t>(hostName[i]);
    if (b < 0x80)
      ++i;
    else if (!NextCp437(hostName, i, b))
      return false;
    if (!kAllowed[b] || FoldByte(static_cast<char>(b)) != static_cast<uint8_t>(want)) return false;
  }
  return true;
}

std::string AliasPrefixOf(std::string_view hostName) {
  std::string prefix;
  for (size_t i = 0; i < hostName.size() && prefix.size() < kPrefixMax;) {
    uint8_t b = static_cast<uint8_t>(hostName[i]);
    if (b < 0x80)
      ++i;
    else if (!NextCp437(hostName, i, b))
      break;
    if (!kAllowed[b]) break;
    prefix += static_cast<char>(FoldByte(static_cast<char>(b)));
  }
  return prefix;
}

size_t DecidingPrefixSize(std::string_view hostName, std::string_view dosName) {
  std::string cp;
  if (Utf8ToCp437(hostName, cp) && EqualIgnoringCase(cp, dosName)) return SIZE_MAX;  // its own spelling
  const size_t tilde = dosName.rfind('~');
  const size_t codeSize = tilde == std::string_view::npos ? 0 : dosName.size() - tilde - 1;
  if (codeSize < kFirstCodeSize) return 0;  // not an alias of this scheme: ask everyone
  return kDosNameMax - 1 - std::min(codeSize, kDosNameMax - 1);
}

std::string DosNameOfMissing(std::string_view hostName) {
  std::string cp;
  Utf8ToCp437(hostName, cp);
  return cp.substr(0, kDosNameMax);
}

}  // namespace dos::host
