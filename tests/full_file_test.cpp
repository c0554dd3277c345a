// A database file that cannot take a change never claims it: md, ren and
// /local on a full 65,503-byte file make the disk change, say that the
// database does not have it, and end with exit code 4.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/database_invariants.h"
#include "tests/support/record_bytes.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

const char* const kMakeRoom =
    "to make room: leave big trees unentered (KYP_SKIP) or give them a drive with a database of its own "
    "(,own in KYP_DRIVES), then kyp /rescan; man kyp tells how\n";

// c:\aaa, 4093 fillers, c:\work: 65,503 bytes, as full as a scan used to
// leave it, no history.
std::vector<uint8_t> FullFile() {
  kyptest::RecordBytes db;
  const uint16_t root = db.Root('c');
  db.Dir(root, "aaa");
  db.Dir(root, "f00000");
  for (int i = 0; i < 4092; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%011d", i);
    db.Dir(root, name);
  }
  db.Dir(root, "work");
  return db.bytes();
}

TEST(FullFile, ChangesThatDoNotFitAreMadeOnDiskAndSaidSo) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;   // after "KYP: "
    const char* onDisk;    // a directory there afterwards
    const char* listed;    // in the file afterwards ("" when the file is unchanged)
    const char* unlisted;  // not in the file afterwards
  };
  const Case cases[] = {
      {{"md", "work/zzproject"}, 4, "database full; c:\\work\\zzproject made but not recorded\n", "work/zzproject", "",
       "c:\\work\\zzproject"},
      {{"/local", "md", "work/ghost"}, 4, "database full; c:\\work\\ghost not recorded\n", "work", "", "c:\\work\\ghost"},
      {{"ren", "aaa", "aaaaaaa"}, 4,
       "database full; c:\\aaa renamed to c:\\aaaaaaa: the database no longer lists it or what lies below it\n",
       "aaaaaaa", "c:\\work", "c:\\aaa"},
      {{"/local", "ren", "aaa", "aaaaaaa"}, 4,
       "database full; c:\\aaa: the database no longer lists it or what lies below it\n", "aaa", "c:\\work",
       "c:\\aaa"},
      // No growth: it fits the full file.
      {{"ren", "aaa", "bbb"}, 0, "", "bbb", "c:\\bbb", "c:\\aaa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
    TempDir t;
    fs::create_directories(t / "c/aaa");
    fs::create_directories(t / "c/work");
    const auto full = FullFile();
    ASSERT_EQ(full.size(), 65503u);
    kyptest::WriteBytes(t / "c/kyp.idx", full);
    const std::map<std::string, std::string> env = {{"KYP_DRIVES", "c=" + t / "c"}, {"HOME", t / "c"}};
    const auto r = kyptest::RunProgram(KYP_BINARY, c.args, env, t / "c");
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_EQ(r.out, c.message.empty() ? "" : "KYP: " + c.message + (c.code == 4 ? kMakeRoom : ""));
    EXPECT_TRUE(fs::is_directory(t / ("c/" + std::string(c.onDisk))));
    const auto bytes = kyptest::ReadBytes(t / "c/kyp.idx");
    const auto view = kyptest::InspectDatabase(bytes);
    EXPECT_EQ(view.error, "");
    if (*c.listed == '\0') {
      EXPECT_EQ(bytes, full);
    } else {
      EXPECT_NE(std::find(view.paths.begin(), view.paths.end(), c.listed), view.paths.end());
    }
    EXPECT_EQ(std::find(view.paths.begin(), view.paths.end(), c.unlisted), view.paths.end());
  }
}

}  // namespace
