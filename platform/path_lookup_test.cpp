// A path resolved with no listing of its directories at hand reads only the
// entries that decide the names on it: it must come to the names that the
// directory's whole listing gives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::MakeTree;
using kyptest::StartIn;
using kyptest::TempDir;
using kyptest::WriteFile;

// Two names of one directory whose first aliases come out alike.
std::pair<std::string, std::string> AlikePair(const std::string& stem) {
  std::map<std::string, std::string> byAlias;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = stem + std::to_string(i);
    auto listing = std::make_unique<dos::host::Listing>();
    listing->Add(name, true);
    listing->AssignDosNames();
    auto [it, fresh] = byAlias.emplace(std::string(listing->entries[0].dos), name);
    if (!fresh) return {it->second, name};
  }
  return {};
}

// DOS name of every entry of host directory dir, from its whole listing.
std::map<std::string, std::string> WholeListing(const std::string& dir) {
  dos::host::ForgetListings();
  auto listing = dos::host::ListDirectory(dir);
  std::map<std::string, std::string> out;
  for (const auto& e : listing->entries) out[std::string(e.host)] = std::string(e.dos);
  dos::host::ForgetListings();
  return out;
}

TEST(PathLookupTest, NamesLookedUpAloneAreThoseOfTheWholeListing) {
  TempDir t;
  const auto [a, b] = AlikePair("holiday-photo-");
  ASSERT_FALSE(a.empty()) << "no two names came out alike";
  // Case twins, aliases that come out alike, a spelling shaped like an
  // alias, characters of code page 437 and beyond, and many files that
  // share a prefix with them.
  // A spelling in capitals of an alias that one of the alike names tries
  // gives that name up, though it leads with other characters than they do.
  auto listing = std::make_unique<dos::host::Listing>();
  for (const auto& n : {a, b}) listing->Add(n, true);
  listing->AssignDosNames();
  const std::string triedInCapitals = "H" + std::string(listing->FindHost(a)->dos).substr(1);
  const std::vector<std::string> dirs = {
      "Work", "work", "WORK", "Sharp", "SHARP", "Single", "documents-2024", "documents-2025", a, b,
      "holiday~0000", "caf\xC3\xA9", "\xE2\x82\xACuro", "a b", "Mixed Case Name", "plain",
      "DOCUMEN" + kyptest::DosNameOf("documents-2024").substr(7), triedInCapitals};
  for (const auto& d : dirs) std::filesystem::create_directories(t / ("d/" + d));
  for (int i = 0; i < 400; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "holiday-photo-%04d.jpeg", i);
    WriteFile(t / (std::string("d/") + name), "");
  }
  StartIn("c=" + t.path(), t.path());
  const auto whole = WholeListing(t / "d");
  ASSERT_EQ(whole.size(), dirs.size() + 400);
  bool secondRound = false;
  // A name typed as it stands on disk is that entry, before any DOS name.
  auto leadsTo = [&](const std::string& typed, const std::string& host) {
    return whole.count(typed) != 0 ? typed : host;
  };
  for (const auto& [host, dos] : whole) {
    // The DOS path to the host name, as typed and in capitals.
    for (const std::string& typed : {dos, dos::host::UpperCase(dos)}) {
      dos::host::ForgetListings();
      std::string found;
      ASSERT_TRUE(dos::HostPath("c:\\d\\" + typed, found));
      EXPECT_EQ(found, t / ("d/" + leadsTo(typed, host))) << typed;
    }
    // And the host path to the DOS name.
    dos::host::ForgetListings();
    EXPECT_EQ(dos::DosPathOf(t / ("d/" + host)), "c:\\d\\" + dos) << host;
    if (host == a || host == b) secondRound = dos.size() == 12 && dos[6] == '~';
  }
  EXPECT_TRUE(secondRound) << "the alike names did not take the second round's aliases";
  // The same with the reads of earlier lookups at hand, which serve a later
  // one where they hold every entry it needs.
  dos::host::ForgetListings();
  for (const auto& [host, dos] : whole) {
    std::string found;
    ASSERT_TRUE(dos::HostPath("c:\\d\\" + dos::host::UpperCase(dos), found));
    EXPECT_EQ(found, t / ("d/" + leadsTo(dos::host::UpperCase(dos), host))) << dos;
    EXPECT_EQ(dos::DosPathOf(t / ("d/" + host)), "c:\\d\\" + dos) << host;
  }
}

// Paths of names in their own spelling are found with one stat of the whole
// path: how far each one leads must be what a walk step by step finds.
TEST(PathLookupTest, HowFarAPathLeads) {
  TempDir t;
  MakeTree(t.path(), {"d/plain/deeper"});
  WriteFile(t / "d/file", "");
  ASSERT_EQ(symlink("nowhere", (t / "d/dangling").c_str()), 0);
  ASSERT_EQ(symlink("plain", (t / "d/link").c_str()), 0);
  StartIn("c=" + t.path(), t / "d/plain");
  struct Case {
    std::string path;
    size_t existing, size;
  };
  const Case cases[] = {
      {"c:\\d\\plain\\deeper", 3, 3},
      {"deeper", 3, 3},
      {"c:\\d\\plain\\missing", 2, 3},
      {"c:\\d\\missing\\deeper", 1, 3},
      {"c:\\d\\file", 2, 2},
      {"c:\\d\\file\\x", 2, 3},
      {"c:\\d\\dangling", 2, 2},
      {"c:\\d\\link\\deeper", 3, 3},
      {"c:\\d\\Plain\\DEEPER", 3, 3},
  };
  for (const auto& c : cases) {
    dos::host::ForgetListings();
    const dos::host::Resolved r = dos::host::Resolve(c.path);
    EXPECT_EQ(r.existing, c.existing) << c.path;
    EXPECT_EQ(r.host.size(), c.size) << c.path;
  }
}

// Sets a directory's times to a second of its own, so that the next change
// gives it other times whatever the tick of the file system's clock.
void SetTimes(const std::string& dir, time_t second) {
  const timespec times[2] = {{second, 0}, {second, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// A directory read for one name is read again once it has changed.
TEST(PathLookupTest, ALookupSeesTheDirectoryChange) {
  TempDir t;
  MakeTree(t.path(), {"d/Foo"});
  StartIn("c=" + t.path(), t.path());
  SetTimes(t / "d", 1000000000);
  dos::host::ForgetListings();
  std::string found;
  ASSERT_TRUE(dos::HostPath("c:\\d\\FOO", found));
  EXPECT_EQ(found, t / "d/Foo");
  // A twin in lower case takes the name.
  std::filesystem::create_directories(t / "d/foo");
  SetTimes(t / "d", 1000000001);
  ASSERT_TRUE(dos::HostPath("c:\\d\\FOO", found));
  EXPECT_EQ(found, t / "d/foo");
  std::filesystem::remove(t / "d/foo");
  ASSERT_TRUE(dos::HostPath("c:\\d\\FOO", found));
  EXPECT_EQ(found, t / "d/Foo");
}

}  // namespace
