/*
 * Drives the DOS directory calls (make, remove, rename, attributes, change, search) against a real
 * temporary tree and checks both the code returned and what then stands on the host. The fixture
 * builds a new tree for each test and maps c: and d: to two of its directories. Tables of cases
 * run in order on one tree, so a case may rely on what an earlier one did or left alone. The last
 * tests change the tree directly on the host, between searches, to show that nothing kept from an
 * earlier walk is answered again.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::MakeTree;
using kyptest::StartIn;
using kyptest::TempDir;
using kyptest::WriteFile;

bool IsDir(const std::string& p) { return std::filesystem::is_directory(p); }

// Asks the host for the process's own directory, which must follow the DOS current directory. An
// empty string on failure matches no path expected below.
std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

class DirOpsTest : public testing::Test {
 protected:
  void SetUp() override {
    // c/full holds both a file and a subdirectory, so it can be neither removed nor replaced.
    // Long-Directory-Name has 19 characters, more than the 12 a DOS name is cut to, so DOS sees it
    // under an alias.
    MakeTree(t.path(), {"c/a/b", "c/full/inner", "c/other", "c/Long-Directory-Name", "d"});
    WriteFile(t / "c/full/file", "x");
    StartIn("c=" + t / "c" + ";d=" + t / "d", t / "c");
  }
  TempDir t;
};

TEST_F(DirOpsTest, MakeDirectory) {
  struct Case {
    const char* path;
    uint16_t code;
    const char* created;  // host path below c, "" for none
  };
  // The relative path lands in c/a because the tests start in the root of c:. The long directory
  // is reached by its host spelling in another case, without its alias.
  const Case cases[] = {
      {"c:\\new", dos::kOk, "new"},
      {"a\\newer", dos::kOk, "a/newer"},
      {"c:\\long-directory-name\\x", dos::kOk, "Long-Directory-Name/x"},
      {"c:\\a", dos::kAccessDenied, ""},
      {"c:\\A", dos::kAccessDenied, ""},         // exists under another case
      {"c:\\full\\file", dos::kAccessDenied, ""},
      {"c:\\missing\\x", dos::kPathNotFound, ""},
      {"c:\\bad*name", dos::kPathNotFound, ""},
      {"c:\\", dos::kAccessDenied, ""},
      {"c:\\waytoolongname", dos::kOk, "waytoolongna"},  // cut to 12 as DOS does
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::MakeDirectory(c.path), c.code) << c.path;
    if (*c.created) { EXPECT_TRUE(IsDir(t / "c/" + c.created)) << c.path; }
  }
  // A host file system may well accept '*' in a name, so the refusal has to come before the host
  // is asked to create anything.
  EXPECT_FALSE(std::filesystem::exists(t / "c/bad*name"));
}

TEST_F(DirOpsTest, RemoveDirectory) {
  struct Case {
    std::string path;
    uint16_t code;
  };
  // Order matters: c:\a is refused while it still holds b, and the later removal of c:\a\b would
  // leave it empty and removable. The last case names the long directory by its alias in upper
  // case, as lookups ignore case.
  const Case cases[] = {
      {"c:\\full", dos::kAccessDenied},  // not empty
      {"c:\\a", dos::kAccessDenied},     // has a subdirectory
      {"c:\\nothere", dos::kPathNotFound},
      {"c:\\full\\file", dos::kPathNotFound},
      {"c:\\", dos::kAccessDenied},
      {"c:\\a\\b", dos::kOk},
      {"c:\\" + dos::host::UpperCase(kyptest::DosNameOf("Long-Directory-Name")), dos::kOk},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::RemoveDirectory(c.path), c.code) << c.path;
  EXPECT_TRUE(IsDir(t / "c/full"));
  EXPECT_FALSE(IsDir(t / "c/a/b"));
  EXPECT_FALSE(IsDir(t / "c/Long-Directory-Name"));
}

TEST_F(DirOpsTest, RemovingTheCurrentDirectoryStepsToItsParent) {
  ASSERT_EQ(dos::ChangeDirectory("c:\\a\\b"), dos::kOk);
  ASSERT_EQ(dos::RemoveDirectory("c:\\a\\b"), dos::kOk);
  EXPECT_EQ(dos::FullPath("."), "c:\\a");
  // The process has to move as well, or it would stay in a directory that no longer has a path.
  EXPECT_EQ(Cwd(), t / "c/a");
}

TEST_F(DirOpsTest, Rename) {
  struct Case {
    const char* from;
    const char* to;
    uint16_t code;
    const char* exists;  // host path below c afterwards
  };
  // Each refused rename must leave its source in place, which the last column checks; where the
  // source never existed, it names an entry that must be undisturbed. The renaming of "renamed" to
  // "again" needs the row before it.
  const Case cases[] = {
      {"c:\\other", "c:\\a", dos::kAccessDenied, "other"},        // never replaces
      {"c:\\other", "c:\\FULL", dos::kAccessDenied, "other"},
      {"c:\\other", "c:\\a\\other", dos::kAccessDenied, "other"},  // other directory
      {"c:\\a\\b", "c:\\b", dos::kAccessDenied, "a/b"},
      {"c:\\nothere", "c:\\x", dos::kFileNotFound, "other"},
      {"c:\\no\\where", "c:\\no\\x", dos::kPathNotFound, "other"},
      {"c:\\other", "c:\\bad?", dos::kPathNotFound, "other"},
      {"c:\\other", "c:\\renamed", dos::kOk, "renamed"},
      {"c:\\renamed", "again", dos::kOk, "again"},  // bare name, current directory c:\ .
      {"c:\\full\\file", "c:\\full\\file.txt", dos::kOk, "full/file.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::Rename(c.from, c.to), c.code) << c.from << " -> " << c.to;
    EXPECT_TRUE(std::filesystem::exists(t / "c/" + c.exists)) << c.from << " -> " << c.to;
  }
  EXPECT_FALSE(std::filesystem::exists(t / "c/renamed"));
  EXPECT_TRUE(IsDir(t / "c/a/b"));
}

TEST_F(DirOpsTest, RenamingTheCurrentDirectoryKeepsUsInIt) {
  ASSERT_EQ(dos::ChangeDirectory("c:\\a\\b"), dos::kOk);
  // The directory renamed is the parent of the current one, so only the front of the stored path
  // changes: a, b becomes z, b.
  ASSERT_EQ(dos::Rename("c:\\a", "c:\\z"), dos::kOk);
  EXPECT_EQ(dos::FullPath("."), "c:\\z\\b");
  // Leaving c: and coming back makes the host directory be set from the path stored for the drive,
  // so a stale a\b there would show.
  dos::SelectDisk(3);
  dos::SelectDisk(2);
  EXPECT_EQ(Cwd(), t / "c/z/b");
}

TEST_F(DirOpsTest, DirectoryPathsLongerThanDosAllowsAreNotFound) {
  // c:\ and 19 names of 12 are 249 characters: a name of 5 below makes the
  // 255 a path may hold, one of 6 is too deep.
  const std::string n = "abcdefghijkl";
  std::string host = t / "c", dos = "c:";
  for (int i = 0; i < 19; ++i) {
    host += "/" + n;
    dos += "\\" + n;
  }
  MakeTree(host, {"five5", "sixsix"});
  const std::string longest = dos + "\\five5", tooLong = dos + "\\sixsix";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(dos::ChangeDirectory(longest), dos::kOk);
  EXPECT_EQ(dos::FullPath("."), longest);
  EXPECT_EQ(dos::ChangeDirectory(tooLong), dos::kPathNotFound);
  dos::DirSearch search;
  dos::FindData fd;
  // An empty directory at the limit gives "no more files", which tells it apart from the one
  // beyond the limit, whose path is not found at all.
  EXPECT_EQ(search.First(longest + "\\*.*", 0x3F, fd), dos::kNoMoreFiles);
  EXPECT_EQ(search.First(tooLong + "\\*.*", 0x3F, fd), dos::kPathNotFound);
  EXPECT_EQ(dos::MakeDirectory(dos + "\\new55"), dos::kOk);
  EXPECT_EQ(dos::MakeDirectory(dos + "\\new666"), dos::kPathNotFound);
  // The limit holds for both ends of a rename: here the source fits with 255 characters and the
  // target has 256, and in the next call it is the other way round.
  EXPECT_EQ(dos::Rename(dos + "\\new55", dos + "\\new666"), dos::kPathNotFound);
  EXPECT_EQ(dos::Rename(tooLong, dos + "\\six66"), dos::kPathNotFound);
  EXPECT_EQ(dos::RemoveDirectory(tooLong), dos::kPathNotFound);
  EXPECT_EQ(dos::RemoveDirectory(dos + "\\new55"), dos::kOk);
  // The refused removal must not have touched the host directory, although it exists and is empty.
  EXPECT_TRUE(IsDir(host + "/sixsix"));
  EXPECT_FALSE(IsDir(host + "/new55"));
}

TEST_F(DirOpsTest, Attributes) {
  ASSERT_EQ(symlink((t / "c/a").c_str(), (t / "c/link").c_str()), 0);
  struct Case {
    const char* path;
    uint16_t code;
    uint8_t dirBit;
  };
  // The two failures differ in what is missing: only the last component gives kFileNotFound, a
  // directory before it gives kPathNotFound.
  const Case cases[] = {
      {"c:\\a", dos::kOk, dos::kDirectory},
      {"c:\\", dos::kOk, dos::kDirectory},
      {"c:\\full\\file", dos::kOk, 0},
      {"c:\\nothere", dos::kFileNotFound, 0},
      {"c:\\no\\where", dos::kPathNotFound, 0},
  };
  for (const auto& c : cases) {
    // Starts with every bit set, so that a call that returns kOk without writing would fail the
    // plain file's case, which expects no directory bit.
    uint8_t attr = 0xFF;
    EXPECT_EQ(dos::GetAttributes(c.path, attr), c.code) << c.path;
    if (c.code == dos::kOk) { EXPECT_EQ(attr & dos::kDirectory, c.dirBit) << c.path; }
  }
}

// A directory replaced by another of the same name (another program moved
// the old one away) is searched as the new one, however often its path was
// walked before; the old one's subdirectories are gone from that path.
TEST_F(DirOpsTest, ADirectoryReplacedUnderItsNameIsSearchedAfresh) {
  namespace fs = std::filesystem;
  MakeTree(t.path(), {"c/a/b/inner/deep"});
  // Collects all names one pattern finds, with a search object of its own, so that nothing can
  // carry over from a previous search except what the library keeps. A failing search gives an
  // empty list.
  auto names = [](const std::string& pattern) {
    std::vector<std::string> out;
    dos::DirSearch search;
    dos::FindData fd;
    for (uint16_t e = search.First(pattern, 0x3F, fd); e == dos::kOk; e = search.Next(fd)) out.push_back(fd.name);
    return out;
  };
  // Both levels are walked before the swap, so that any listing or walk kept of them is in place
  // when the directory changes.
  ASSERT_EQ(names("c:\\a\\b\\*.*"), (std::vector<std::string>{"inner"}));
  ASSERT_EQ(names("c:\\a\\b\\inner\\*.*"), (std::vector<std::string>{"deep"}));
  fs::rename(t / "c/a/b", t / "c/a/moved");
  MakeTree(t.path(), {"c/a/b/fresh"});
  EXPECT_EQ(names("c:\\a\\b\\*.*"), (std::vector<std::string>{"fresh"}));
  dos::DirSearch search;
  dos::FindData fd;
  // "inner" went away with the moved directory; finding it here would mean that an old walk was
  // answered.
  EXPECT_EQ(search.First("c:\\a\\b\\inner\\*.*", 0x3F, fd), dos::kPathNotFound);
  EXPECT_EQ(names("c:\\a\\moved\\inner\\*.*"), (std::vector<std::string>{"deep"}));
  // A file standing where a directory was is no directory to search.
  fs::remove_all(t / "c/a/moved");
  WriteFile(t / "c/a/moved", "x");
  EXPECT_EQ(search.First("c:\\a\\moved\\*.*", 0x3F, fd), dos::kPathNotFound);
  EXPECT_EQ(search.First("c:\\a\\moved\\inner\\*.*", 0x3F, fd), dos::kPathNotFound);
}

// An alias names whichever entry its directory gives it now: a sibling
// spelled as the alias takes it over and redirects the path, though the
// directory the alias led to before is itself untouched and gets another.
TEST_F(DirOpsTest, AnAliasTakenOverBySiblingLeadsToTheSibling) {
  MakeTree(t.path(), {"c/a/Long-Directory-B/was-here"});
  // Fixed times, so that the change below shows whatever the clock's grain.
  auto stamp = [&](time_t sec) {
    // Access and modification time both get the same value; the modification time is part of the
    // identity by which a kept listing is judged unchanged.
    timespec times[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (t / "c/a").c_str(), times, 0), 0);
  };
  auto first = [](const std::string& pattern) {
    dos::DirSearch search;
    dos::FindData fd;
    return search.First(pattern, 0x3F, fd) == dos::kOk ? fd.name : std::string("(none)");
  };
  const std::string alias = kyptest::DosNameOf("Long-Directory-B");
  stamp(1000000000);
  ASSERT_EQ(first("c:\\a\\*.*"), alias);
  ASSERT_EQ(first("c:\\a\\" + alias + "\\*.*"), "was-here");
  // A directory really spelled like the alias keeps that spelling as its DOS name, so the long
  // name beside it has to be given another one.
  MakeTree(t.path(), {"c/a/" + alias + "/now-here"});
  stamp(1000000100);
  // The same path as before, now in upper case, must lead into the new sibling, although the long
  // directory itself has not changed.
  EXPECT_EQ(first("c:\\a\\" + dos::host::UpperCase(alias) + "\\*.*"), "now-here");
  const std::string moved = dos::DosPathOf(t / "c/a/Long-Directory-B");
  EXPECT_NE(moved, "c:\\a\\" + alias);
  EXPECT_EQ(first(moved + "\\*.*"), "was-here");
  // The full path shows the entry's DOS name as listed, not the upper case typed.
  EXPECT_EQ(dos::FullPath("c:\\a\\" + dos::host::UpperCase(alias)), "c:\\a\\" + alias);
}

}  // namespace
