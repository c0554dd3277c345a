// DOS names of host directory entries: the host spelling when it is a valid
// DOS name, else a stable alias ("documents-~1").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dos::host {

inline constexpr size_t kDosNameMax = 12;

std::string FoldCase(std::string_view s);   // A-Z -> a-z only
std::string UpperCase(std::string_view s);  // a-z -> A-Z only

// A code-page-437 byte that may stand in a DOS name.
bool IsDosNameByte(uint8_t b);
// 1 to 12 bytes, each one allowed.
bool IsDosName(std::string_view cp437);

struct HostEntry {
  std::string host;  // host name (bytes as on disk)
  bool isDir = false;
};

struct DirEntry {
  std::string host;
  std::string dos;     // code page 437
  std::string folded;  // dos with A-Z folded
  bool isDir = false;
};

// DOS names for all entries of one directory; the result is sorted by host
// name (host byte order), which is also the order that decides collisions.
std::vector<DirEntry> AssignDosNames(std::vector<HostEntry> entries);

// What tells a directory's content unchanged: its identity and times.
struct DirIdentity {
  uint64_t dev = 0, ino = 0;
  int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
  bool operator==(const DirIdentity&) const = default;
};

struct Listing {
  int error = 0;  // errno of the failed read, 0 when read
  bool statFailed = false;  // the directory itself could not be found
  DirIdentity identity;
  std::vector<DirEntry> entries;
  // Keys view the entries' folded names: a listing is built once, never copied.
  std::unordered_map<std::string_view, size_t> byFolded;
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  const DirEntry* FindDos(std::string_view dosName) const;  // ignoring case
  const DirEntry* FindHost(std::string_view hostName) const;
  const DirEntry* FindHostIgnoringCase(std::string_view hostName) const;
};

// The entries of a host directory with their DOS names.  Kept while the
// directory is unchanged, so a walk down a path reads each level once.
std::shared_ptr<const Listing> ListDirectory(const std::string& hostDir);
void ForgetListings();
// The kept listing of hostDir when it still shows the directory as it is.
std::shared_ptr<const Listing> CurrentListing(const std::string& hostDir);
// After our own rename of a temporary over the existing entry `name` of
// hostDir: the names are as before, so a listing that was current before
// the save stays, with the directory's new times; any other is dropped.
void NoteReplaced(const std::string& hostDir, std::string_view name, bool wasCurrent);

// DOS form of a host name that is not (or no longer) in a listing.
std::string DosNameOfMissing(std::string_view hostName);

}  // namespace dos::host
