// Each drive's current directory kept between runs in the state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drive_map_internal.h"
#include "platform/drive_state_internal.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using dos::host::DecodeRememberedDirectories;
using dos::host::EncodeRememberedDirectories;
using dos::host::RememberedDirectory;
using kyptest::TempDir;

// The file's bytes with a fresh checksum, so that a test reaches the checks
// behind it.
std::string Resigned(std::string bytes) {
  bytes.resize(bytes.size() - 4);
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((h >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(DriveStateFile, RoundTripAndEveryDamageMeansNothing) {
  const std::vector<RememberedDirectory> entries = {
      {3, "/srv/data", "x/y"},
      {2, "/home/me", ""},
      {25, "/", "tmp/with blank/new\nline/\xc3\xa9t\xc3\xa9"},
  };
  const std::string bytes = EncodeRememberedDirectories(entries);
  EXPECT_EQ(DecodeRememberedDirectories(bytes), entries);
  EXPECT_TRUE(DecodeRememberedDirectories(EncodeRememberedDirectories({})).empty());

  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string flipped = bytes;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
    EXPECT_TRUE(DecodeRememberedDirectories(flipped).empty()) << "byte " << i;
    EXPECT_TRUE(DecodeRememberedDirectories(bytes.substr(0, i)).empty()) << "cut at " << i;
  }
  EXPECT_TRUE(DecodeRememberedDirectories(bytes + "x").empty());

  // Well signed but not ours, or holding what no drive map makes.
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string otherVersion = bytes;
  otherVersion[8] = 2;
  std::string otherMagic = bytes;
  otherMagic[0] = 'X';
  const Case cases[] = {
      {"version 2", Resigned(otherVersion)},
      {"another magic", Resigned(otherMagic)},
      {"letter 26", EncodeRememberedDirectories({{{26, "/a", ""}}})},
      {"relative root", EncodeRememberedDirectories({{{2, "a", ""}}})},
      {"empty root", EncodeRememberedDirectories({{{2, "", ""}}})},
      {"..", EncodeRememberedDirectories({{{2, "/a", "x/../../etc"}}})},
      {".", EncodeRememberedDirectories({{{2, "/a", "./x"}}})},
      {"empty name", EncodeRememberedDirectories({{{2, "/a", "x//y"}}})},
      {"leading slash", EncodeRememberedDirectories({{{2, "/a", "/x"}}})},
      {"trailing slash", EncodeRememberedDirectories({{{2, "/a", "x/"}}})},
      {"NUL", EncodeRememberedDirectories({{{2, "/a", std::string("x\0y", 3)}}})},
      {"one bad entry among good", EncodeRememberedDirectories({{{3, "/b", "y"}, {2, "/a", ".."}}})},
  };
  for (const auto& c : cases) EXPECT_TRUE(DecodeRememberedDirectories(c.bytes).empty()) << c.what;
}

class DriveMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(t_.path(), {"c/a", "d/x/y/z", "d/w", "e/u", "state"});
    oldState_ = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    setenv("XDG_STATE_HOME", (t_ / "state").c_str(), 1);
  }
  void TearDown() override { setenv("XDG_STATE_HOME", oldState_.c_str(), 1); }
  std::string Map() const { return "c=" + t_ / "c" + ";d=" + t_ / "d" + ";e=" + t_ / "e"; }
  std::string File() const { return t_ / "state/kyp/drives"; }
  void Write(const std::vector<RememberedDirectory>& entries) {
    fs::create_directories(t_ / "state/kyp");
    kyptest::WriteFile(File(), EncodeRememberedDirectories(entries));
  }
  std::vector<RememberedDirectory> Read() const {
    return DecodeRememberedDirectories(kyptest::ReadFile(File()));
  }
  static std::string Current(int drive) {
    std::string path;
    EXPECT_EQ(dos::GetCurrentDirectory(drive + 1, path), 0);
    return path;
  }

  TempDir t_;
  std::string oldState_;
};

// The DOS sequence: d:\x\y, then c:, then d: is d:\x\y again.
TEST_F(DriveMemory, ARunsDrivesAreThereInTheNext) {
  kyptest::StartIn(Map(), t_ / "c");
  dos::host::RememberDriveDirectories(dos::host::State());  // nothing to remember
  EXPECT_FALSE(fs::exists(File()));

  ASSERT_EQ(dos::ChangeDirectory("d:\\x\\y"), 0);
  dos::SelectDisk(3);
  dos::host::RememberDriveDirectories(dos::host::State());

  kyptest::StartIn(Map(), t_ / "d/x/y");
  dos::SelectDisk(2);
  dos::host::RememberDriveDirectories(dos::host::State());

  kyptest::StartIn(Map(), t_ / "c");
  EXPECT_EQ(Current(3), "x\\y");
  EXPECT_EQ(Current(4), "");
  dos::SelectDisk(3);
  EXPECT_EQ(dos::FullPath("."), "d:\\x\\y");
  EXPECT_EQ(fs::current_path(), t_ / "d/x/y");
}

TEST_F(DriveMemory, RemovedDirectoryFallsBackToTheNearestAncestor) {
  struct Case {
    const char* removed;  // below d/, "" for nothing
    const char* current;  // d:'s directory at the next start
  };
  for (const Case& c : {Case{"", "x\\y\\z"}, Case{"x/y/z", "x\\y"}, Case{"x", ""}}) {
    if (*c.removed) fs::remove_all(t_ / ("d/" + std::string(c.removed)));
    Write({{3, t_ / "d", "x/y/z"}});
    kyptest::StartIn(Map(), t_ / "c");
    EXPECT_EQ(Current(3), c.current) << c.removed;
    // Nothing changed on the way: the file still names the lost directory,
    // which comes back when it does.
    dos::host::RememberDriveDirectories(dos::host::State());
    ASSERT_EQ(Read().size(), 1u);
    EXPECT_EQ(Read()[0].below, "x/y/z");
  }
}

TEST_F(DriveMemory, OnlyEntriesOfTheSameDriveAndRootApply) {
  Write({{3, t_ / "e", "u"},       // d: maps somewhere else in this shell
         {4, t_ / "e", "u"},       // e: as mapped here
         {2, t_ / "c", "a"},       // the start drive is where the shell is
         {5, t_ / "e", "u"}});     // f: is not mapped
  kyptest::StartIn(Map(), t_ / "c");
  EXPECT_EQ(Current(2), "");
  EXPECT_EQ(Current(3), "");
  EXPECT_EQ(Current(4), "u");
  // Leaving c: at its root records the root; the others stay as they were.
  dos::SelectDisk(3);
  dos::host::RememberDriveDirectories(dos::host::State());
  const auto after = Read();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], (RememberedDirectory{2, t_ / "c", ""}));
  EXPECT_EQ(after[1], (RememberedDirectory{3, t_ / "e", "u"}));
  EXPECT_EQ(after[2], (RememberedDirectory{4, t_ / "e", "u"}));
  EXPECT_EQ(after[3], (RememberedDirectory{5, t_ / "e", "u"}));
}

// The drive a run ends on is where the shell goes: its entry is neither
// needed nor written, so a run that moves only there leaves the file alone.
TEST_F(DriveMemory, TheDriveARunEndsOnIsNotWritten) {
  Write({{3, t_ / "d", "w"}, {2, t_ / "c", ""}});
  const std::string before = kyptest::ReadFile(File());
  struct stat st {};
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  for (const char* where : {"d:\\x\\y", "c:\\a"}) {
    kyptest::StartIn(Map(), t_ / "c");
    ASSERT_EQ(dos::ChangeDirectory(where), 0) << where;
    dos::SelectDisk(where[0] - 'a');
    dos::host::RememberDriveDirectories(dos::host::State());
    struct stat now {};
    ASSERT_EQ(stat(File().c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, st.st_ino) << where << ": the file was rewritten";
    EXPECT_EQ(kyptest::ReadFile(File()), before) << where;
  }
}

TEST_F(DriveMemory, DamagedOrForeignFileMeansRoots) {
  Write({{3, t_ / "d", "x/y"}});
  std::string good = kyptest::ReadFile(File());
  for (const std::string& bytes : {good.substr(0, good.size() - 1), std::string("not ours at all"),
                                   std::string()}) {
    kyptest::WriteFile(File(), bytes);
    kyptest::StartIn(Map(), t_ / "c");
    EXPECT_EQ(Current(3), "");
  }
  fs::remove(File());
  kyptest::StartIn(Map(), t_ / "c");
  EXPECT_EQ(Current(3), "");
  // The next end writes a whole new file.
  ASSERT_EQ(dos::ChangeDirectory("d:\\w"), 0);
  dos::host::RememberDriveDirectories(dos::host::State());
  ASSERT_EQ(Read().size(), 1u);
  EXPECT_EQ(Read()[0], (RememberedDirectory{3, t_ / "d", "w"}));
}

// Two shells' runs that overlap: each writes only the drives it changed, so
// neither loses the other's.
TEST_F(DriveMemory, OverlappingRunsKeepEachOthersDrives) {
  Write({{3, t_ / "d", "w"}});
  kyptest::StartIn(Map(), t_ / "c");
  dos::host::PlatformState first = dos::host::State();
  dos::host::PlatformState second = dos::host::State();
  first.drives[3].current = {"x", "y"};
  second.drives[4].current = {"u"};
  dos::host::RememberDriveDirectories(first);
  dos::host::RememberDriveDirectories(second);
  kyptest::StartIn(Map(), t_ / "c");
  EXPECT_EQ(Current(3), "x\\y");
  EXPECT_EQ(Current(4), "u");
}

TEST_F(DriveMemory, AStateThatCannotBeWrittenIsNoFailure) {
  kyptest::WriteFile(t_ / "plain", "a file where the state directory would be");
  struct Case {
    const char* what;
    std::string state;
  };
  for (const Case& c : {Case{"file in the way", t_ / "plain"}, Case{"below a file", t_ / "plain/deeper"}}) {
    setenv("XDG_STATE_HOME", c.state.c_str(), 1);
    kyptest::StartIn(Map(), t_ / "c");
    ASSERT_EQ(dos::ChangeDirectory("d:\\w"), 0) << c.what;
    dos::host::RememberDriveDirectories(dos::host::State());
    EXPECT_EQ(kyptest::ReadFile(t_ / "plain"), "a file where the state directory would be") << c.what;
  }
}

// XDG says a relative XDG_STATE_HOME is invalid: the home's default is taken.
TEST_F(DriveMemory, RelativeStateHomeMeansTheDefault) {
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", (t_ / "e").c_str(), 1);
  setenv("XDG_STATE_HOME", "relative/state", 1);
  kyptest::StartIn(Map(), t_ / "c");
  ASSERT_EQ(dos::ChangeDirectory("d:\\w"), 0);
  dos::host::RememberDriveDirectories(dos::host::State());
  setenv("HOME", oldHome.c_str(), 1);
  EXPECT_FALSE(fs::exists(t_ / "c/relative"));
  const auto entries = DecodeRememberedDirectories(kyptest::ReadFile(t_ / "e/.local/state/kyp/drives"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], (RememberedDirectory{3, t_ / "d", "w"}));
}

}  // namespace
