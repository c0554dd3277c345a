#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

// Whether a DOS name fits a pattern in which "?" stands for one character
// of an alias code (0-9, a-z).
bool Fits(std::string_view name, std::string_view pattern) {
  if (name.size() != pattern.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool code = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    if (pattern[i] == '?' ? !code : c != pattern[i]) return false;
  }
  return true;
}

// The DOS name of each entry of a host directory, by host name.
std::map<std::string, std::string> DosNames(const std::vector<std::string>& hostNames) {
  auto listing = std::make_unique<dos::host::Listing>();
  for (const auto& n : hostNames) listing->Add(n, true);
  listing->AssignDosNames();
  std::map<std::string, std::string> out;
  for (const auto& e : listing->entries) out[std::string(e.host)] = std::string(e.dos);
  return out;
}

// One directory per case, so that collisions are only those the case makes.
TEST(DosNamesTest, HostNamesAndAliases) {
  using Case = std::vector<std::pair<std::string, std::string>>;  // host name, DOS name
  const Case cases[] = {
      {{"documents-2024", "documen~????"}},
      {{"abcdefghijkl", "abcdefghijkl"}, {"abcdefghijklm", "abcdefg~????"}},
      // A twin in lower case keeps the name; without one, every twin is aliased.
      {{"Work", "work~????"}, {"work", "work"}, {"WORK", "work~????"}},
      {{"Sharp", "sharp~????"}, {"SHARP", "sharp~????"}},
      {{"Single", "Single"}},
      {{"a b", "a~????"}, {"a*b", "a~????"}, {"x:y", "x~????"}, {"q?", "q~????"},
       {"lt<gt>", "lt~????"}, {"p|pipe", "p~????"}, {"quo\"te", "quo~????"}},
      {{"caf\xC3\xA9", "caf\x82"}, {"\xE2\x82\xACuro", "~????"}},  // é is 82h; the euro is not in 437
      {{"\xC3\xA9t\xC3\xA9 en Provence", "\x82t\x82~????"}},
      {{".config", ".config"}, {".local-share-dir", ".local-~????"}},
      {{"name~1", "name~1"}, {"name-with-long-tail", "name-wi~????"}},
      // In capitals, a name that reads as an alias gets one.
      {{"My~Docs", "my~docs~????"}, {"my~docs", "my~docs"}, {"Backup~2024", "backup~~????"},
       {"PROGRA~1", "PROGRA~1"}},
      {{"abcdefghijkl~", "abcdefg~????"}, {"~", "~"}, {"a~b~c~d~e~f~g", "a~b~c~d~????"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    std::string trace;
    for (const auto& [h, d] : c) {
      MakeTree(t.path(), {"d/" + h});
      trace += "[" + h + "]";
    }
    StartIn("c=" + t.path(), t.path());
    auto listed = List("c:\\d\\*.*");
    std::set<std::string> names;
    for (const auto& [h, d] : c) {
      const std::string dosName = dos::DosPathOf(t / "d/" + h).substr(5);
      EXPECT_TRUE(Fits(dosName, d)) << trace << " " << h << " is " << dosName;
      names.insert(dos::host::FoldCase(dosName));
    }
    EXPECT_EQ(names.size(), c.size()) << trace;
    EXPECT_EQ(Names(listed).size(), c.size()) << trace;
    // Every DOS name leads back to its own host entry, whatever its case,
    // unless it is typed as another entry's exact host name ("WORK").
    for (const auto& l : listed) {
      const std::string typed = dos::host::UpperCase(l.name);
      const bool exact = std::any_of(c.begin(), c.end(), [&](const auto& e) { return e.first == typed; });
      std::string host;
      ASSERT_TRUE(dos::HostPath("c:\\d\\" + typed, host));
      if (exact) {
        EXPECT_EQ(host, t / ("d/" + typed)) << trace;
      } else {
        EXPECT_EQ(dos::DosPathOf(host), "c:\\d\\" + l.name) << trace;
      }
    }
  }
}

// Each change to a directory keeps the DOS name of every entry it does not
// touch, whatever the order of the names.  The one exception: a new entry
// spelled as another's alias takes that name, and the other gets a new one.
TEST(DosNamesTest, SiblingChangesKeepEveryOtherName) {
  using List = std::vector<std::string>;
  const List base = {"documents-2024", "documents-2025", "Documents-2024", "documents-2024-old",
                     "notes", "Notes2", "My Project", "caf\xC3\xA9-\xC3\xA0-paris", "a long name"};
  const auto before = DosNames(base);
  struct Case {
    const char* what;
    List add, remove;
  };
  const Case cases[] = {
      {"create before them all", {"documents-2023"}, {}},
      {"create after them all", {"documents-2099"}, {}},
      {"create many alike", {"documents-2026", "documents-2027", "documents-2028", "documents-1999"}, {}},
      {"create a case twin of a long name", {"DOCUMENTS-2025"}, {}},
      {"create an upper-case twin of a short name", {"NOTES"}, {}},
      {"remove the first", {}, {"Documents-2024"}},
      {"remove one in the middle", {}, {"documents-2024"}},
      {"rename one", {"documents-2026"}, {"documents-2025"}},
      {"rename a short name", {"notes-renamed-long"}, {"notes"}},
  };
  for (const auto& c : cases) {
    List names = base;
    for (const auto& r : c.remove) std::erase(names, r);
    names.insert(names.end(), c.add.begin(), c.add.end());
    const auto after = DosNames(names);
    for (const auto& [host, dosName] : before) {
      if (std::find(c.remove.begin(), c.remove.end(), host) != c.remove.end()) continue;
      EXPECT_EQ(after.at(host), dosName) << c.what << ": " << host;
    }
  }
  // The exception, both ways: the sibling spelled as the alias takes it.
  const std::string alias = before.at("documents-2024");
  List names = base;
  names.push_back(alias);
  const auto taken = DosNames(names);
  EXPECT_EQ(taken.at(alias), alias);
  EXPECT_NE(taken.at("documents-2024"), alias);
  EXPECT_TRUE(Fits(taken.at("documents-2024"), "docume~?????")) << taken.at("documents-2024");
  for (const auto& [host, dosName] : before) {
    if (host != "documents-2024") {
      EXPECT_EQ(taken.at(host), dosName) << host;
    }
  }
}

// A spelling in capitals that reads as an alias is never taken for one:
// it gets an alias of its own, alone or not, so that the alias it reads as
// names the entry it was made for or, once that one is gone, nothing.
TEST(DosNamesTest, ASpellingInCapitalsThatReadsAsAnAliasTakesNone) {
  const std::string alias = DosNames({"documents-2024"}).at("documents-2024");
  const size_t tilde = alias.find('~');
  std::string codeInCapitals = alias, firstInCapitals = alias;
  for (size_t i = tilde + 1; i < alias.size(); ++i) codeInCapitals[i] = dos::host::UpperCase(alias.substr(i, 1))[0];
  firstInCapitals[0] = 'D';
  for (const std::string& spelled : {dos::host::UpperCase(alias), codeInCapitals, firstInCapitals}) {
    ASSERT_NE(spelled, alias);
    const std::string own = DosNames({spelled}).at(spelled);
    EXPECT_NE(dos::host::FoldCase(own), alias) << spelled;
    EXPECT_TRUE(Fits(own, "documen~????")) << spelled << " is " << own;
    const auto both = DosNames({"documents-2024", spelled, "documents-2025"});
    EXPECT_EQ(both.at("documents-2024"), alias) << spelled;
    EXPECT_EQ(both.at(spelled), own) << spelled;
    // Among real directories, and once the entry it was made for is gone.
    TempDir t;
    MakeTree(t.path(), {"d/documents-2024", "d/" + spelled});
    StartIn("c=" + t.path(), t.path());
    std::string host;
    ASSERT_TRUE(dos::HostPath("c:\\d\\" + alias, host));
    EXPECT_EQ(host, t / "d/documents-2024") << spelled;
    // Typed as it stands on disk, it is that folder.
    ASSERT_TRUE(dos::HostPath("c:\\d\\" + spelled, host));
    EXPECT_EQ(host, t / ("d/" + spelled));
    EXPECT_EQ(dos::DosPathOf(t / ("d/" + spelled)), "c:\\d\\" + own);
    std::filesystem::remove(t / "d/documents-2024");
    dos::host::ForgetListings();
    uint8_t attr = 0;
    EXPECT_EQ(dos::GetAttributes("c:\\d\\" + alias, attr), dos::kFileNotFound) << spelled;
    ASSERT_TRUE(dos::HostPath("c:\\d\\" + alias, host));
    EXPECT_FALSE(std::filesystem::exists(host)) << spelled << " " << host;
  }
}

// Two long names of one directory with the same alias: neither takes it,
// so a database that knew one of them by it finds nothing rather than the
// other; alone again, each gets its old alias back.
TEST(DosNamesTest, NamesThatComeOutAlikeNeitherTakeTheAlias) {
  std::map<std::string, std::string> byAlias;
  std::string a, b;
  for (int i = 0; i < 20000 && a.empty(); ++i) {
    const std::string name = "collide-" + std::to_string(i);
    const std::string alias = DosNames({name}).at(name);
    auto [it, fresh] = byAlias.emplace(alias, name);
    if (!fresh) {
      a = it->second;
      b = name;
    }
  }
  ASSERT_FALSE(a.empty()) << "no two names came out alike";
  const std::string alias = DosNames({a}).at(a);
  ASSERT_EQ(DosNames({b}).at(b), alias);
  for (const auto& order : {std::vector<std::string>{a, b, "other"}, std::vector<std::string>{"other", b, a}}) {
    const auto both = DosNames(order);
    EXPECT_NE(both.at(a), alias);
    EXPECT_NE(both.at(b), alias);
    EXPECT_NE(both.at(a), both.at(b));
    EXPECT_TRUE(Fits(both.at(a), "collid~?????")) << both.at(a);
    EXPECT_TRUE(Fits(both.at(b), "collid~?????")) << both.at(b);
  }
  TempDir t;
  MakeTree(t.path(), {"d/" + a, "d/" + b});
  StartIn("c=" + t.path(), t.path());
  std::string host;
  ASSERT_TRUE(dos::HostPath("c:\\d\\" + alias, host));
  EXPECT_FALSE(std::filesystem::exists(host)) << host;
  uint8_t attr = 0;
  EXPECT_EQ(dos::GetAttributes("c:\\d\\" + alias, attr), dos::kFileNotFound);
}

TEST(DosNamesTest, AliasesAreStableAndUniqueInBulk) {
  // Valid names, case twins and long names mixed, so that only some need
  // an alias and those share their prefix with the rest.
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
    // A valid spelling is kept unless it has a case twin that is in lower
    // case ("rep7" takes the name from "REP7").
    const std::string_view host = e.host;
    const bool valid = host.size() <= 12;
    const bool kept = valid && host.substr(0, 3) != "REP";
    if (kept) {
      EXPECT_EQ(std::string_view(e.dos), host);
    } else {
      EXPECT_NE(std::string_view(e.dos), host);
      // The leading allowed characters, at most seven, in lower case.
      std::string pattern = dos::host::FoldCase(host.substr(0, 7));
      EXPECT_TRUE(Fits(e.dos, pattern + "~????")) << host << " is " << std::string_view(e.dos);
    }
    folded.insert(dos::host::FoldCase(e.dos));
    const auto* found = first->FindDos(dos::host::UpperCase(e.dos));
    EXPECT_EQ(found, &e) << std::string_view(e.dos);
  }
  EXPECT_EQ(folded.size(), first->entries.size());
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
  const std::string alias = DosNames({"Documents-2024"}).at("Documents-2024");
  const std::string upper = dos::host::UpperCase(alias);
  struct Case {
    std::string typed, full;
  };
  const Case cases[] = {
      {"sub", "c:\\" + alias + "\\Sub"},
      {"c:\\documents-2024\\SUB\\new", "c:\\" + alias + "\\Sub\\new"},  // the host name, any case
      {"c:\\" + upper + "\\missing-and-long-name", "c:\\" + alias + "\\missing-and-"},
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
  // A directory spelled as a file's alias in capitals gives its name up.
  const std::string aliasInCapitals = dos::host::UpperCase(DosNames({"documents-2024"}).at("documents-2024"));
  const Case cases[] = {
      {"plain", {"alpha", "Beta", "gamma.d"}, {"ALPHA.txt", "alph", "beta2", "Gamma.d.x"}, true},
      {"upperfile", {"aaa", "zed"}, {"AAA"}, true},  // "aaa" keeps the name
      {"lowerfile", {"BBB", "yes"}, {"bbb"}, false},  // "bbb" takes the name, "BBB" an alias
      {"uppertwins", {"Ccc"}, {"CCC"}, false},  // both get aliases
      {"twindirs", {"ABC", "abc", "other"}, {}, false},
      {"accented", {"\xC3\x9C" "ber", "caf\xC3\xA9"}, {"\xC3\x9C" "BER"}, true},  // no capital A-Z: "Über" keeps it
      {"accentedtwin", {"\xC3\x9C" "Ber"}, {"\xC3\x9C" "ber"}, false},
      {"accentedok", {"\xC3\xA9t\xC3\xA9", "caf\xC3\xA9"}, {"\xC3\x89T\xC3\x89", "CAF"}, true},
      {"notin437", {"\xE2\x82\xACuro", "ok"}, {"ok.txt"}, false},
      {"badutf8", {"bad\xFFutf"}, {}, false},
      {"toolong", {"abcdefghijklmn", "abcdefghij~1"}, {"abcdefghijkl"}, false},
      {"tildes", {"abcdefghij~1", "~1", "-~1-"}, {"abcdefghijklmn", "abcdefghijklmnop"}, true},
      {"prefixes", prefixed, prefixedFiles, false},
      {"aliasincapitals", {aliasInCapitals, "other"}, {"documents-2024"}, false},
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
      // Files, aliases and the full search itself are answered as before:
      // the names in capitals, unless that is another entry's own spelling.
      for (const auto& l : full.entries) {
        const std::string upper = dos::host::UpperCase(l.name);
        const auto spelled = [&](const std::vector<std::string>& names) {
          return std::find(names.begin(), names.end(), upper) != names.end();
        };
        const std::string typed = upper != l.name && (spelled(c.dirs) || spelled(c.files)) ? l.name : upper;
        uint8_t attr = 0;
        EXPECT_EQ(dos::GetAttributes(dir + "\\" + typed, attr), dos::kOk) << l.name;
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
