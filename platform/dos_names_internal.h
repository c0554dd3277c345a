// DOS names of host directory entries: the host spelling when it is a valid
// DOS name, else a stable alias ("documen~k3x9").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/host_error.h"

namespace dos::host {

inline constexpr size_t kDosNameMax = 12;

std::string FoldCase(std::string_view s);   // A-Z -> a-z only
std::string UpperCase(std::string_view s);  // a-z -> A-Z only

// A code-page-437 byte that may stand in a DOS name.
bool IsDosNameByte(uint8_t b);
// 1 to 12 bytes, each one allowed.
bool IsDosName(std::string_view cp437);
// A host name (UTF-8) whose code-page-437 form is a DOS name.
bool IsValidSpelling(std::string_view hostName);
// No letter A-Z: the spelling that wins over its case twins.
bool IsLowerSpelling(std::string_view s);
// Equal, or equal with A-Z taken as a-z.
bool EqualIgnoringCase(std::string_view a, std::string_view b);
// A hash that ignores the case of A-Z.
uint32_t FoldedHash(std::string_view s);

// A name held by its listing; it converts to std::string where one is wanted.
struct ListedName : std::string_view {
  ListedName() = default;
  explicit ListedName(std::string_view s) : std::string_view(s) {}
  operator std::string() const { return std::string(data(), size()); }
};

struct DirEntry {
  ListedName host;  // host name (bytes as on disk)
  ListedName dos;   // code page 437
  bool isDir = false;
};

// What tells a directory's content unchanged: its identity and times.  A
// listing read while listings are trusted has no identity (known == false)
// and is never taken for current once the trust ends.
struct DirIdentity {
  uint64_t dev = 0, ino = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds since 1970
  bool known = false;
  bool operator==(const DirIdentity&) const = default;
};

struct Listing {
  HostError error = HostError::kNone;  // of the failed read
  bool statFailed = false;  // the directory itself could not be found
  DirIdentity identity;
  uint64_t generation = 0;  // ListingGeneration() when read
  // Only the directories, each under the DOS name the full listing gives it
  // (see ListDirectories): a name it lacks may still be in the directory.
  bool partial = false;
  // Sorted by host name (host byte order).  The names view the listing's
  // own storage.
  std::vector<DirEntry> entries;

  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Building: every name read, then one AssignDosNames().
  void Add(std::string_view hostName, bool isDir);
  void Reserve(size_t entryCount, size_t nameBytes);  // room for as many more
  void AssignDosNames();

  const DirEntry* FindDos(std::string_view dosName) const;  // ignoring case
  const DirEntry* FindHost(std::string_view hostName) const;
  // The one entry whose host name equals hostName ignoring case, if only one
  // does, among those that are no DOS name: a valid spelling answers only to
  // the DOS name its entry has.
  const DirEntry* FindHostIgnoringCase(std::string_view hostName) const;

 private:
  struct Pending {
    uint64_t key, key2;  // sort keys of the host name
    uint32_t at;         // offset of the host name in names_
    uint16_t size;
    bool isDir;
  };
  // The building space of the last listing built, kept for the next one.
  static std::vector<Pending>& SparePending();
  void StartPending();

  // The steps of AssignDosNames, over one work space.
  struct Naming;
  static Naming& NamingSpace();
  void SortPending();
  void TakeOwnSpellings(Naming& s);
  void AliasRounds(Naming& s);
  void MakeIndex(Naming& s);
  std::string_view DosOf(const Naming& s, size_t k) const;
  void WantAlias(Naming& s, size_t k, std::string_view start) const;

  std::string names_;             // host names, then the DOS names that differ
  std::vector<Pending> pending_;  // while building
  // Open addressing over the folded DOS names: entry index + 1, 0 = free.
  std::vector<uint32_t> byFolded_;
};

// The entries of a host directory with their DOS names.  Kept while the
// directory is unchanged, so a walk down a path reads each level once.
std::shared_ptr<const Listing> ListDirectory(const std::string& hostDir);
void ForgetListings();
// While listings are trusted: at least the subdirectories of hostDir with
// their DOS names, without working out the files' names where the
// directories' names do not depend on them (then the listing is partial).
// Otherwise, and outside a trust, ListDirectory(hostDir).  Partial listings
// are kept apart and dropped when the trust ends.
std::shared_ptr<const Listing> ListDirectories(const std::string& hostDir);
// Bumped by ForgetListings and when a trust begins: what was remembered
// under an older value may name entries that have changed since.
uint64_t ListingGeneration();
// While dos::TrustedListings lives: a listing kept since it began is taken
// as it was read, with no check against the directory.
bool ListingsTrusted();
// The kept listing of hostDir when it still shows the directory as it is.
std::shared_ptr<const Listing> CurrentListing(const std::string& hostDir);
// After our own rename of a temporary over the existing entry `name` of
// hostDir: the names are as before, so a listing that was current before
// the save stays, with the directory's new times; any other is dropped.
void NoteReplaced(const std::string& hostDir, std::string_view name, bool wasCurrent);

// Looking up one name in a big directory without naming every entry: the
// entries whose leading characters (those allowed in a DOS name, in code
// page 437, folded) start with the same prefix decide each other's DOS
// names, as far as the rounds of aliases with a prefix that long go.
//
// Where the "~" of an alias would stand in a name of that shape (the
// shortest prefix it fits), else npos.
size_t AliasTildeAt(std::string_view name);
// The folded prefix that every entry which may bear dosName leads with.
std::string CandidatePrefix(std::string_view dosName);
// Whether hostName leads with foldedPrefix.
bool LeadsWith(std::string_view hostName, std::string_view foldedPrefix);
// The longest prefix that hostName's alias may keep, folded.
std::string AliasPrefixOf(std::string_view hostName);
// dosName was given to hostName among the entries that lead with the first
// k characters of hostName: it is the name in the whole directory when k
// is at most the size returned (SIZE_MAX for its own spelling).
size_t DecidingPrefixSize(std::string_view hostName, std::string_view dosName);
// The entries of hostDir that lead with foldedPrefix or whose host name is
// one of `also` ignoring case, with the DOS names those entries decide
// among themselves.
// Read once, kept nowhere.
std::shared_ptr<const Listing> ListCandidates(const std::string& hostDir, std::string_view foldedPrefix,
                                              std::span<const std::string_view> also);

// DOS form of a host name that is not (or no longer) in a listing.
std::string DosNameOfMissing(std::string_view hostName);

}  // namespace dos::host
