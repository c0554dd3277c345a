#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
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

struct Listed {
  std::string name;
  uint8_t attr;
  bool operator<(const Listed& o) const { return name < o.name; }
  bool operator==(const Listed& o) const { return name == o.name && attr == o.attr; }
};

std::vector<Listed> List(const std::string& pattern, uint8_t mask = 0x3F) {
  std::vector<Listed> out;
  dos::DirSearch search;
  dos::FindData fd;
  for (uint16_t e = search.First(pattern, mask, fd); e == dos::kOk; e = search.Next(fd))
    out.push_back({fd.name, fd.attr});
  return out;
}

std::set<std::string> Names(const std::vector<Listed>& listed) {
  std::set<std::string> names;
  for (const auto& l : listed) names.insert(l.name);
  return names;
}

// One directory per case, so that collisions are only those the case makes.
TEST(DosNamesTest, HostNamesAndAliases) {
  struct Case {
    std::vector<std::string> host;
    std::set<std::string> dos;
  };
  const Case cases[] = {
      {{"documents-2024"}, {"documents-~1"}},
      {{"abcdefghijkl", "abcdefghijklm"}, {"abcdefghijkl", "abcdefghij~1"}},
      {{"Work", "work", "WORK"}, {"WORK", "Work~1", "work~2"}},  // "WORK" sorts first
      {{"a b", "a*b", "x:y", "q?", "lt<gt>", "p|pipe", "quo\"te"},
       {"a~1", "a~2", "x~1", "q~1", "lt~1", "p~1", "quo~1"}},
      {{"caf\xC3\xA9", "\xE2\x82\xACuro"}, {"caf\x82", "~1"}},  // é is 82h; the euro is not in 437
      {{".config", ".local-share-dir"}, {".config", ".local-sha~1"}},
      {{"name~1", "name-with-long-tail"}, {"name~1", "name-with-~1"}},
      {{"abc~1", "abc def"}, {"abc~1", "abc~2"}},  // an alias never takes a host spelling
      {{"sharp~1x", "sharp", "Sharp"}, {"Sharp", "sharp~1", "sharp~1x"}},
      // Long names that share their first ten characters share the numbers,
      // and a host spelling keeps its number.
      {{"abcdefghijXXX", "abcdefghijYYY", "abcdefghij~2", "abcdefghijZZZ"},
       {"abcdefghij~1", "abcdefghij~3", "abcdefghij~2", "abcdefghij~4"}},
      {{"abcdefghiXlong", "abcdefghiYlong"}, {"abcdefghiX~1", "abcdefghiY~1"}},
      // From ~10 on the alias keeps one character less.
      {{"bulk-names-00", "bulk-names-01", "bulk-names-02", "bulk-names-03", "bulk-names-04",
        "bulk-names-05", "bulk-names-06", "bulk-names-07", "bulk-names-08", "bulk-names-09",
        "bulk-names-10"},
       {"bulk-names~1", "bulk-names~2", "bulk-names~3", "bulk-names~4", "bulk-names~5",
        "bulk-names~6", "bulk-names~7", "bulk-names~8", "bulk-names~9", "bulk-name~10",
        "bulk-name~11"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    for (const auto& h : c.host) MakeTree(t.path(), {"d/" + h});
    StartIn("c=" + t.path(), t.path());
    auto listed = List("c:\\d\\*.*");
    std::string trace;
    for (const auto& h : c.host) trace += "[" + h + "]";
    EXPECT_EQ(Names(listed), c.dos) << trace;
    // Every DOS name leads back to its own host entry, whatever its case.
    for (const auto& l : listed) {
      std::string host;
      ASSERT_TRUE(dos::HostPath("c:\\d\\" + dos::host::UpperCase(l.name), host));
      EXPECT_EQ(dos::DosPathOf(host), "c:\\d\\" + l.name) << trace;
    }
  }
}

TEST(DosNamesTest, AliasesAreStableAndUniqueInBulk) {
  // Valid names, case twins and long names mixed, so that only some need
  // an alias and those share their numbers with the rest.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("report-2024-" + std::to_string(i));
    names.push_back("rep" + std::to_string(i));
    names.push_back("REP" + std::to_string(i));
    names.push_back("report-202~" + std::to_string(i));
  }
  auto assign = [](const std::vector<std::string>& in) {
    auto listing = std::make_unique<dos::host::Listing>();
    for (const auto& n : in) listing->Add(n, false);
    listing->AssignDosNames();
    return listing;
  };
  auto first = assign(names);
  std::reverse(names.begin(), names.end());
  auto second = assign(names);
  std::set<std::string> folded;
  ASSERT_EQ(first->entries.size(), names.size());
  ASSERT_EQ(first->entries.size(), second->entries.size());
  for (size_t k = 0; k < first->entries.size(); ++k) {
    const auto& e = first->entries[k];
    EXPECT_EQ(std::string_view(e.host), std::string_view(second->entries[k].host));
    EXPECT_EQ(std::string_view(e.dos), std::string_view(second->entries[k].dos));
    EXPECT_TRUE(dos::host::IsDosName(e.dos)) << std::string_view(e.dos);
    if (k > 0) {
      EXPECT_LT(std::string_view(first->entries[k - 1].host), std::string_view(e.host));
    }
    // A valid spelling is kept unless a twin before it in host order took
    // it: "REP7" sorts before "rep7".
    const bool valid = e.host.size() <= 12 && e.host.substr(0, 6) != "report";
    const bool kept = e.host[0] == 'R' || (e.host.size() <= 12 && e.host.substr(0, 10) == "report-202");
    if (kept) {
      EXPECT_EQ(std::string_view(e.dos), std::string_view(e.host));
    } else if (valid) {
      EXPECT_NE(std::string_view(e.dos), std::string_view(e.host));
    }
    folded.insert(dos::host::FoldCase(e.dos));
    const auto* found = first->FindDos(dos::host::UpperCase(e.dos));
    EXPECT_EQ(found, &e) << std::string_view(e.dos);
  }
  EXPECT_EQ(folded.size(), first->entries.size());
  // "REP7" sorts before "rep7", so the lower-case twin takes the alias.
  const auto* twin = first->FindHost("rep7");
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(std::string_view(twin->dos).substr(0, 5), "rep7~");
}

TEST(DosNamesTest, PatternsAndAttributes) {
  TempDir t;
  MakeTree(t.path(), {"d/plain", "d/with.ext", "d/.hidden"});
  WriteFile(t / "d/file.txt", "x");
  WriteFile(t / "d/README", "x");
  ASSERT_EQ(symlink((t / "d/plain").c_str(), (t / "d/linkdir").c_str()), 0);
  StartIn("c=" + t.path(), t / "d");
  using V = std::vector<Listed>;
  struct Case {
    const char* pattern;
    uint8_t mask;
    V expected;
  };
  const Case cases[] = {
      {"c:\\d\\*.*", 0x3F,
       V{{".hidden", 0x12}, {"README", 0}, {"file.txt", 0}, {"linkdir", 0}, {"plain", 0x10},
         {"with.ext", 0x10}}},
      {"c:\\d\\*.", 0x3F, V{{"README", 0}, {"linkdir", 0}, {"plain", 0x10}}},
      {"*", 0x3F,
       V{{".hidden", 0x12}, {"README", 0}, {"file.txt", 0}, {"linkdir", 0}, {"plain", 0x10},
         {"with.ext", 0x10}}},
      {"c:*.TXT", 0x3F, V{{"file.txt", 0}}},
      {"c:\\d\\p?ain", 0x3F, V{{"plain", 0x10}}},
      {"c:\\d\\*.*", 0x00, V{{"README", 0}, {"file.txt", 0}, {"linkdir", 0}}},
      {"c:\\d\\*.*", 0x10, V{{"README", 0}, {"file.txt", 0}, {"linkdir", 0}, {"plain", 0x10},
                             {"with.ext", 0x10}}},
  };
  for (const auto& c : cases) {
    auto got = List(c.pattern, c.mask);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << c.pattern << " mask " << int(c.mask);
  }
}

TEST(DosNamesTest, SearchErrors) {
  TempDir t;
  MakeTree(t.path(), {"empty", "full"});
  WriteFile(t / "full/file", "x");
  StartIn("c=" + t.path(), t.path());
  struct Case {
    std::string pattern;
    uint16_t code;
  };
  const Case cases[] = {
      {"c:\\empty\\*.*", dos::kNoMoreFiles},
      {"c:\\full\\*.", dos::kOk},
      {"c:\\full\\*.x", dos::kNoMoreFiles},
      {"c:\\nothere\\*.*", dos::kPathNotFound},
      {"c:\\full\\file\\*.*", dos::kPathNotFound},
      {"c:\\" + std::string(70, 'a') + "\\*.*", dos::kPathNotFound},
  };
  for (const auto& c : cases) {
    dos::DirSearch search;
    dos::FindData fd;
    EXPECT_EQ(search.First(c.pattern, 0x3F, fd), c.code) << c.pattern;
  }
  dos::DirSearch search;
  dos::FindData fd;
  ASSERT_EQ(search.First("c:\\full\\*.*", 0x3F, fd), dos::kOk);
  EXPECT_EQ(search.Next(fd), dos::kNoMoreFiles);
  EXPECT_EQ(search.Next(fd), dos::kNoMoreFiles);
}

TEST(DosNamesTest, ReadOnlyBit) {
  TempDir t;
  WriteFile(t / "ro", "x");
  WriteFile(t / "rw", "x");
  chmod((t / "ro").c_str(), 0444);
  if (access((t / "ro").c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write any file";
  StartIn("c=" + t.path(), t.path());
  dos::DirSearch search;
  dos::FindData fd;
  for (uint16_t e = search.First("c:\\*.*", 0x3F, fd); e == dos::kOk; e = search.Next(fd))
    EXPECT_EQ(search.ReadOnly(), fd.name == "ro") << fd.name;
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("c:\\ro", attr), dos::kOk);
  EXPECT_EQ(attr & dos::kReadOnly, dos::kReadOnly);
}

TEST(DosNamesTest, FullPathUsesDosNames) {
  TempDir t;
  MakeTree(t.path(), {"Documents-2024/Sub", "caf\xC3\xA9"});
  StartIn("c=" + t.path(), t / "Documents-2024");
  struct Case {
    const char* typed;
    const char* full;
  };
  const Case cases[] = {
      {"sub", "c:\\Documents-~1\\Sub"},
      {"c:\\documents-2024\\SUB\\new", "c:\\Documents-~1\\Sub\\new"},   // exact host name
      {"c:\\DOCUMENTS-~1\\missing-and-long-name", "c:\\Documents-~1\\missing-and-"},
      {"..\\CAF\x82", "c:\\caf\x82"},
      {"\\x\\.\\y\\..\\z\\", "c:\\x\\z"},
      {"q:\\a\\..\\b", "q:\\b"},  // no such drive: absolute all the same
  };
  for (const auto& c : cases) EXPECT_EQ(dos::FullPath(c.typed), c.full) << c.typed;
}

// The scan's directories-only search must give what the full search gives
// for directories, and must leave every other lookup to the full listing.
TEST(DosNamesTest, DirectoriesOnlySearchMatchesTheFullOne) {
  struct Case {
    const char* dir;
    std::vector<std::string> dirs, files;
    bool partial;  // the directories' names need no file's name
  };
  std::vector<std::string> prefixed = {"sharedpref~1", "sharedpre~10"}, prefixedFiles;
  for (int i = 1; i <= 120; ++i) prefixed.push_back("sharedprefixdir" + std::to_string(i));
  for (int i = 1; i <= 30; ++i) prefixedFiles.push_back("sharedprefixfile" + std::to_string(i));
  const Case cases[] = {
      {"plain", {"alpha", "Beta", "gamma.d"}, {"ALPHA.txt", "alph", "beta2", "Gamma.d.x"}, true},
      {"filefirst", {"aaa", "zed"}, {"AAA"}, false},  // "AAA" takes the name, "aaa" an alias
      {"fileafter", {"BBB", "yes"}, {"bbb"}, true},
      {"twindirs", {"ABC", "abc", "other"}, {}, false},
      {"accented", {"\xC3\x9C" "ber", "caf\xC3\xA9"}, {"\xC3\x9C" "BER"}, false},
      {"accentedok", {"\xC3\xA9t\xC3\xA9", "caf\xC3\xA9"}, {"\xC3\x89T\xC3\x89", "CAF"}, true},
      {"notin437", {"\xE2\x82\xACuro", "ok"}, {"ok.txt"}, false},
      {"badutf8", {"bad\xFFutf"}, {}, false},
      {"toolong", {"abcdefghijklmn", "abcdefghij~1"}, {"abcdefghijkl"}, false},
      {"tildes", {"abcdefghij~1", "~1", "-~1-"}, {"abcdefghijklmn", "abcdefghijklmnop"}, true},
      {"prefixes", prefixed, prefixedFiles, false},
      {"dots", {".hidden", "a.b.c", "trail."}, {".x", "dots..x"}, true},
      {"onlyfiles", {}, {"f1", "f2", "F3"}, true},
      {"empty", {}, {}, true},
      {"locked", {"inner"}, {"file"}, true},
  };
  TempDir t;
  struct Unlock {  // lets the temporary folder go
    const TempDir& t;
    ~Unlock() { chmod((t / "locked").c_str(), 0755); }
  } unlock{t};
  for (const auto& c : cases) {
    MakeTree(t.path(), {std::string(c.dir)});
    for (const auto& d : c.dirs) MakeTree(t.path(), {std::string(c.dir) + "/" + d});
    for (const auto& f : c.files) WriteFile(t / c.dir + "/" + f, "x");
  }
  ASSERT_EQ(chmod((t / "locked").c_str(), 0), 0);
  const bool lockedOut = access((t / "locked").c_str(), R_OK) != 0;
  ASSERT_EQ(symlink("alpha", (t / "plain/linkdir").c_str()), 0);
  ASSERT_EQ(symlink(".", (t / "plain/loop").c_str()), 0);
  StartIn("c=" + t.path(), t.path());
  struct Search {
    uint16_t code = 0;
    std::vector<Listed> entries;
    bool operator==(const Search&) const = default;
  };
  auto search = [](const std::string& pattern, uint8_t mask) {
    Search out;
    dos::DirSearch s;
    dos::FindData fd;
    out.code = s.First(pattern, mask, fd);
    for (uint16_t e = out.code; e == dos::kOk; e = s.Next(fd)) out.entries.push_back({fd.name, fd.attr});
    return out;
  };
  auto show = [](const Search& s) {
    std::string out = std::to_string(s.code) + ":";
    for (const auto& l : s.entries) out += " " + l.name + "/" + std::to_string(l.attr);
    return out;
  };
  for (const auto& c : cases) {
    const std::string dir = std::string("c:\\") + c.dir;
    for (const char* mask : {"\\*.*", "\\*."}) {
      dos::host::ForgetListings();
      const Search full = search(dir + mask, 0x3F);
      Search dirsOfFull = full;
      std::erase_if(dirsOfFull.entries, [](const Listed& l) { return (l.attr & dos::kDirectory) == 0; });
      if (dirsOfFull.entries.empty() && full.code == dos::kOk) dirsOfFull.code = dos::kNoMoreFiles;
      dos::host::ForgetListings();
      const dos::TrustedListings trusted;
      const bool unread = lockedOut && std::string_view(c.dir) == "locked";
      EXPECT_EQ(dos::host::ListDirectories(t / c.dir)->partial, c.partial && !unread) << c.dir;
      const Search dirs = search(dir + mask, 0x3F | dos::kOnlyDirectories);
      EXPECT_EQ(dirs, dirsOfFull) << c.dir << mask << "\n" << show(dirs) << "\n" << show(dirsOfFull);
      // Files, aliases and the full search itself are answered as before.
      for (const auto& l : full.entries) {
        uint8_t attr = 0;
        EXPECT_EQ(dos::GetAttributes(dir + "\\" + dos::host::UpperCase(l.name), attr), dos::kOk) << l.name;
        // A link is listed as a file but followed for its attributes.
        if (l.name != "linkdir" && l.name != "loop") {
          EXPECT_EQ(attr & ~dos::kReadOnly, l.attr) << l.name;
        }
      }
      EXPECT_EQ(search(dir + mask, 0x3F), full) << c.dir << mask;
    }
  }
}

}  // namespace
