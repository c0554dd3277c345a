#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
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

std::set<std::string> HostNames(const std::string& dir, bool onlyDirs) {
  const auto listing = onlyDirs ? dos::host::ListDirectories(dir) : dos::host::ListDirectory(dir);
  std::set<std::string> names;
  for (const auto& e : listing->entries) names.insert(std::string(e.host));
  return names;
}

// Every name size from 1 to 40 bytes, so that each record layout occurs,
// read right after long names have left their bytes in the read buffer,
// in a directory that takes several reads.
TEST(DirReadingTest, NamesOfEverySizeReadWhole) {
  TempDir t;
  MakeTree(t.path(), {"long", "sizes"});
  for (char c = 'a'; c <= 'z'; ++c) WriteFile(t / "long/" + std::string(200, c), "x");
  std::set<std::string> dirs, all;
  for (size_t n = 1; n <= 40; ++n) {
    std::string dir(n, 'd'), file(n, 'f');
    dir.back() = file.back() = static_cast<char>('0' + n % 10);
    MakeTree(t.path(), {"sizes/" + dir});
    WriteFile(t / "sizes/" + file, "x");
    dirs.insert(dir);
    all.insert(dir);
    all.insert(file);
  }
  // More than one read's worth, with directories among the later records.
  for (int i = 0; i < 1200; ++i) {
    const std::string name = "a-file-name-long-enough-to-fill-reads-" + std::to_string(i);
    WriteFile(t / "sizes/" + name, "x");
    all.insert(name);
    if (i % 100 == 99) {
      MakeTree(t.path(), {"sizes/dir-" + std::to_string(i)});
      dirs.insert("dir-" + std::to_string(i));
      all.insert("dir-" + std::to_string(i));
    }
  }
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted" : "untrusted");
    dos::host::ForgetListings();
    std::optional<dos::TrustedListings> trust;
    if (trusted) trust.emplace();
    ASSERT_EQ(HostNames(t / "long", false).size(), 26u);
    if (trusted) {
      // At least the directories; files only where a name needs them.
      const auto listed = HostNames(t / "sizes", true);
      EXPECT_TRUE(std::includes(listed.begin(), listed.end(), dirs.begin(), dirs.end()));
      EXPECT_TRUE(std::includes(all.begin(), all.end(), listed.begin(), listed.end()));
    }
    EXPECT_EQ(HostNames(t / "sizes", false), all);
  }
}

// One search object after another and the same one again: what a search
// of a deep path found must not show in a shorter or a failing one.
TEST(DirReadingTest, SearchesInTurnSeeOnlyTheirOwnPath) {
  TempDir t;
  MakeTree(t.path(), {"top/mid/a-rather-long-host-name/leaf", "top/other", "top/second-long-host-name"});
  WriteFile(t / "top/mid/a-rather-long-host-name/leaf/file.txt", "x");
  StartIn("c=" + t.path(), t.path());
  const std::string a = kyptest::DosNameOf("a-rather-long-host-name");
  const std::string second = kyptest::DosNameOf("second-long-host-name");
  struct Case {
    std::string pattern;
    uint16_t code;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"c:\\top\\mid\\" + a + "\\leaf\\*.*", dos::kOk, {"file.txt"}},
      {"c:\\top\\*.*", dos::kOk, {"mid", "other", second}},
      {"c:\\top\\mid\\" + a + "\\*.*", dos::kOk, {"leaf"}},
      {"c:\\top\\mid\\nothing\\*.*", dos::kPathNotFound, {}},
      {"c:\\top\\" + second + "\\*.*", dos::kNoMoreFiles, {}},
      {"c:\\top\\mid\\" + a + "\\leaf\\*.*", dos::kOk, {"file.txt"}},
      {"c:\\*.*", dos::kOk, {"top"}},
      {"c:\\top\\mid\\" + a + "\\leaf\\file.txt\\*.*", dos::kPathNotFound, {}},
  };
  dos::DirSearch shared;
  for (const bool trusted : {false, true}) {
    std::optional<dos::TrustedListings> trust;
    if (trusted) trust.emplace();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.pattern + (trusted ? " trusted" : ""));
      for (dos::DirSearch* search : {&shared, static_cast<dos::DirSearch*>(nullptr)}) {
        dos::DirSearch own;
        dos::DirSearch& s = search ? *search : own;
        dos::FindData fd;
        std::vector<std::string> names;
        const uint16_t code = s.First(c.pattern, 0x3F, fd);
        for (uint16_t e = code; e == dos::kOk; e = s.Next(fd)) names.push_back(fd.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(names, c.names);
      }
    }
  }
}

}  // namespace
