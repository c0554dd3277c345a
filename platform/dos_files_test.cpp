#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/open_file.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::ReadFile;
using kyptest::StartIn;
using kyptest::TempDir;
using kyptest::WriteFile;

class FilesTest : public testing::Test {
 protected:
  void SetUp() override { StartIn("c=" + t.path(), t.path()); }
  TempDir t;
};

std::string ReadAll(dos::File& f) {
  std::string out(1000, '\0');
  size_t done = 0;
  EXPECT_EQ(f.Seek(0), dos::kOk);
  EXPECT_EQ(f.Read(out.data(), out.size(), done), dos::kOk);
  out.resize(done);
  return out;
}

TEST_F(FilesTest, OpenErrors) {
  WriteFile(t / "data", "x");
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
  mkdir((t / "dir").c_str(), 0755);
  struct Case {
    const char* path;
    uint16_t code;
  };
  const Case cases[] = {
      {"c:\\data", dos::kOk},
      {"DATA", dos::kOk},
      {"c:\\nothere", dos::kFileNotFound},
      {"c:\\no\\where", dos::kPathNotFound},
      {"c:\\fifo", dos::kAccessDenied},  // must not wait for a writer
      {"c:\\dir", dos::kAccessDenied},
      {"q:\\data", dos::kPathNotFound},
  };
  for (const auto& c : cases) {
    dos::File f;
    EXPECT_EQ(f.Open(c.path, dos::Access::kReadWrite), c.code) << c.path;
    EXPECT_EQ(f.IsOpen(), c.code == dos::kOk) << c.path;
  }
}

TEST_F(FilesTest, CreateWriteReadAndCutAtThePosition) {
  dos::File f;
  ASSERT_EQ(f.Create("c:\\kyp.idx"), dos::kOk);
  size_t done = 0;
  ASSERT_EQ(f.Write("0123456789", 10, done), dos::kOk);
  EXPECT_EQ(done, 10u);
  ASSERT_EQ(f.Seek(4), dos::kOk);
  ASSERT_EQ(f.Write("", 0, done), dos::kOk);  // a write of nothing cuts here
  uint32_t size = 0;
  ASSERT_EQ(f.Size(size), dos::kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(ReadAll(f), "0123");
  f.Close();
  EXPECT_EQ(ReadFile(t / "kyp.idx"), "0123");
  // Create empties an existing file.
  ASSERT_EQ(f.Create("c:\\KYP.IDX"), dos::kOk);
  f.Close();
  EXPECT_EQ(ReadFile(t / "kyp.idx"), "");
  // Reading only: writes fail.
  ASSERT_EQ(f.Open("c:\\kyp.idx", dos::Access::kRead), dos::kOk);
  EXPECT_NE(f.Write("x", 1, done), dos::kOk);
  EXPECT_EQ(done, 0u);
}

TEST_F(FilesTest, TimeIsRestoredWithFullPrecision) {
  WriteFile(t / "kyp.exe", "content");
  dos::File f;
  ASSERT_EQ(f.Open("c:\\kyp.exe", dos::Access::kReadWrite), dos::kOk);
  const int64_t stamp = int64_t{1234567890} * 1000000000 + 123456789;
  ASSERT_EQ(f.SetTime(stamp), dos::kOk);
  int64_t before = 0;
  ASSERT_EQ(f.GetTime(before), dos::kOk);
  EXPECT_EQ(before, stamp);
  size_t done = 0;
  ASSERT_EQ(f.Seek(2), dos::kOk);
  ASSERT_EQ(f.Write("XY", 2, done), dos::kOk);
  ASSERT_EQ(f.SetTime(before), dos::kOk);
  f.Close();
  struct stat st {};
  ASSERT_EQ(stat((t / "kyp.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(ReadFile(t / "kyp.exe"), "coXYent");
}

TEST_F(FilesTest, ReplaceContentKeepsModeAndFollowsALink) {
  mkdir((t / "real").c_str(), 0755);
  WriteFile(t / "real/kyp.idx", "old content");
  chmod((t / "real/kyp.idx").c_str(), 0640);
  ASSERT_EQ(symlink("real/kyp.idx", (t / "kyp.idx").c_str()), 0);
  dos::File f;
  ASSERT_EQ(f.Open("c:\\kyp.idx", dos::Access::kReadWrite), dos::kOk);
  uint64_t v0 = f.Version();
  f.Lock(true);
  ASSERT_EQ(f.ReplaceContent("new", 3), dos::kOk);
  f.Unlock();
  struct stat link {}, real {};
  ASSERT_EQ(lstat((t / "kyp.idx").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat((t / "real/kyp.idx").c_str(), &real), 0);
  EXPECT_EQ(real.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(t / "real/kyp.idx"), "new");
  EXPECT_NE(f.Version(), v0);
  // The handle now reads the new file.
  EXPECT_EQ(ReadAll(f), "new");
  // No temporary file is left beside it.
  size_t entries = 0;
  dos::DirSearch search;
  dos::FindData fd;
  for (uint16_t e = search.First("c:\\real\\*.*", 0x3F, fd); e == dos::kOk; e = search.Next(fd)) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A save renames a new file over the old one and removes leftovers of
// killed saves: a later search of that directory must show exactly what is
// on disk, neither the leftover nor the save's own temporary file.
TEST_F(FilesTest, SearchAfterASaveShowsTheDirectoryAsItIs) {
  WriteFile(t / "kyp.idx", "old");
  WriteFile(t / "other", "x");
  // A save killed before its rename: its file is there, held by nobody.
  dos::host::TemporaryFile killed(t / "kyp.idx");
  ASSERT_TRUE(killed.Fill("left by a killed save", 0600));
  const std::string leftover = killed.path();
  killed.Keep()->SetLock(dos::host::LockMode::kNone);
  auto names = [] {
    std::vector<std::string> out;
    dos::DirSearch search;
    dos::FindData fd;
    for (uint16_t e = search.First("c:\\*.*", 0x3F, fd); e == dos::kOk; e = search.Next(fd)) out.push_back(fd.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(names().size(), 3u);  // the leftover is listed while it is there
  dos::File f;
  ASSERT_EQ(f.Open("c:\\kyp.idx", dos::Access::kReadWrite), dos::kOk);
  f.Lock(true);
  ASSERT_EQ(f.ReplaceContent("new", 3), dos::kOk);
  f.Unlock();
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(names(), (std::vector<std::string>{"kyp.idx", "other"}));
  // A second save, with nothing left over, keeps the same picture.
  f.Lock(true);
  ASSERT_EQ(f.ReplaceContent("newer", 5), dos::kOk);
  f.Unlock();
  EXPECT_EQ(names(), (std::vector<std::string>{"kyp.idx", "other"}));
  EXPECT_EQ(ReadFile(t / "kyp.idx"), "newer");
}

TEST_F(FilesTest, VersionSeesASaveByAnotherRun) {
  WriteFile(t / "kyp.idx", "abc");
  dos::File mine, theirs;
  ASSERT_EQ(mine.Open("c:\\kyp.idx", dos::Access::kReadWrite), dos::kOk);
  ASSERT_EQ(theirs.Open("c:\\kyp.idx", dos::Access::kReadWrite), dos::kOk);
  uint64_t loaded = mine.Version();
  EXPECT_EQ(mine.Version(), loaded);
  ASSERT_EQ(theirs.ReplaceContent("abd", 3), dos::kOk);  // same size
  EXPECT_NE(mine.Version(), loaded);
  // Locking moves a stale handle onto the file now on disk.
  mine.Lock(false);
  EXPECT_EQ(ReadAll(mine), "abd");
  mine.Unlock();
}

// Under a save's lock the identity is not asked of the disk again, so a
// change made through the same handle must still be told.
TEST_F(FilesTest, VersionUnderTheLockSeesChangesMadeThroughTheHandle) {
  struct Case {
    const char* what;
    uint16_t (*change)(dos::File&);
  } cases[] = {
      {"write", [](dos::File& f) {
         size_t done = 0;
         return f.Seek(3) == dos::kOk ? f.Write("d", 1, done) : uint16_t{dos::kInvalidHandle};
       }},
      {"truncate", [](dos::File& f) { return f.Seek(1) == dos::kOk ? f.Truncate() : uint16_t{dos::kInvalidHandle}; }},
      {"set time", [](dos::File& f) { return f.SetTime(1'000'000'000); }},
  };
  for (const auto& c : cases) {
    WriteFile(t / "kyp.idx", "abc");
    dos::File f;
    ASSERT_EQ(f.Open("c:\\kyp.idx", dos::Access::kReadWrite), dos::kOk) << c.what;
    f.Lock(true);
    const uint64_t locked = f.Version();
    ASSERT_EQ(c.change(f), dos::kOk) << c.what;
    EXPECT_NE(f.Version(), locked) << c.what;
    f.Unlock();
  }
}

// A file that appears whole: never over an entry that is there, following
// a link only where writing may follow one.
TEST_F(FilesTest, CreateWholeNeverReplacesAnEntry) {
  mkdir((t / "elsewhere").c_str(), 0755);
  WriteFile(t / "notes", "mine");
  struct Case {
    const char* what;
    const char* link;  // what c:\kyp.idx is a link to; null: nothing there
    dos::Reach reach;
    uint16_t code;
    const char* made;  // the file that then holds "new", if any
  } cases[] = {
      {"nothing there", nullptr, dos::Reach::kAnywhere, dos::kOk, "kyp.idx"},
      {"a dangling link", "elsewhere/db", dos::Reach::kAnywhere, dos::kOk, "elsewhere/db"},
      {"a link to a file", "notes", dos::Reach::kAnywhere, dos::kFileExists, nullptr},
      {"a dangling link, own drive only", "elsewhere/db", dos::Reach::kOwnDrive, dos::kFileExists, nullptr},
      {"a link to a directory, own drive only", "elsewhere", dos::Reach::kOwnDrive, dos::kFileExists, nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(t / "kyp.idx");
    std::filesystem::remove(t / "elsewhere/db");
    if (c.link) {
      ASSERT_EQ(symlink(c.link, (t / "kyp.idx").c_str()), 0);
    }
    dos::File f;
    EXPECT_EQ(f.CreateWhole("c:\\kyp.idx", "new", 3, c.reach), c.code) << c.what;
    EXPECT_EQ(f.IsOpen(), c.made != nullptr) << c.what;
    if (c.made) {
      EXPECT_EQ(ReadFile(t / c.made), "new") << c.what;
      EXPECT_EQ(ReadAll(f), "new") << c.what;
      struct stat st {};
      ASSERT_EQ(stat((t / c.made).c_str(), &st), 0);
      const mode_t mask = umask(0);
      umask(mask);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(t / "elsewhere/db") && (!c.made || std::string(c.made) != "elsewhere/db"))
        << c.what;
    EXPECT_EQ(ReadFile(t / "notes"), "mine") << c.what;
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.path())) entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0u) << c.what << ": a temporary file is left";
  }
}

// On a drive that is not trusted a link is read through but not written
// through, and a directory outside the drive is not written to.
TEST_F(FilesTest, OwnDriveFilesAreNotWrittenThroughLinks) {
  TempDir outside;
  WriteFile(outside / "notes", "mine");
  ASSERT_EQ(symlink((outside / "notes").c_str(), (t / "kyp.idx").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (t / "out").c_str()), 0);
  WriteFile(outside / "db", "theirs");
  dos::File f;
  EXPECT_EQ(f.Open("c:\\kyp.idx", dos::Access::kReadWrite, dos::Reach::kOwnDrive), dos::kAccessDenied);
  EXPECT_EQ(f.Open("c:\\out\\db", dos::Access::kReadWrite, dos::Reach::kOwnDrive), dos::kAccessDenied);
  EXPECT_EQ(f.CreateWhole("c:\\out\\new", "x", 1, dos::Reach::kOwnDrive), dos::kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(outside / "new"));
  ASSERT_EQ(f.Open("c:\\kyp.idx", dos::Access::kRead, dos::Reach::kOwnDrive), dos::kOk);
  EXPECT_EQ(ReadAll(f), "mine");
  // A fixed drive follows them as it always did.
  ASSERT_EQ(f.Open("c:\\kyp.idx", dos::Access::kReadWrite), dos::kOk);
  f.Lock(true);
  ASSERT_EQ(f.ReplaceContent("new", 3), dos::kOk);
  f.Unlock();
  EXPECT_EQ(ReadFile(outside / "notes"), "new");
}

// A save left for the end of the program: nothing changes on disk, and the
// lock stays held, until the end finishes it; the version already names it.
TEST_F(FilesTest, ASaveFinishedAtTheEnd) {
  WriteFile(t / "kyp.idx", "old");
  dos::File f;
  ASSERT_EQ(f.Open("c:\\kyp.idx", dos::Access::kReadWrite), dos::kOk);
  f.Lock(true);
  ASSERT_EQ(f.ReplaceContent("new", 3, true), dos::kOk);
  const uint64_t promised = f.Version();
  f.Unlock();
  // Read past the lock: the test's own reader would wait for it.
  auto onDisk = [this] {
    std::ifstream in(t / "kyp.idx", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto lockedByOthers = [this] {
    const int fd = ::open((t / "kyp.idx").c_str(), O_RDONLY);
    const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return locked;
  };
  EXPECT_EQ(onDisk(), "old");
  EXPECT_TRUE(lockedByOthers());
  dos::host::FinishSavesAtEnd(false);
  EXPECT_EQ(onDisk(), "new");
  EXPECT_FALSE(lockedByOthers());
  EXPECT_EQ(f.Version(), promised);
  EXPECT_EQ(ReadAll(f), "new");
  // Any other use of the file finishes such a save first.
  f.Lock(true);
  ASSERT_EQ(f.ReplaceContent("newer", 5, true), dos::kOk);
  f.Unlock();
  EXPECT_EQ(ReadAll(f), "newer");
  EXPECT_EQ(onDisk(), "newer");
  EXPECT_FALSE(lockedByOthers());
}

TEST_F(FilesTest, HostCall) {
  std::string path = t / "shared";
  WriteFile(path, std::string(200, '.'));
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const std::string text = "KYP hello";
  ASSERT_EQ(pwrite(fd, "\x09", 1, 40), 1);
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), 41), static_cast<ssize_t>(text.size()));
  uint32_t address = (static_cast<uint32_t>(fd) << 16) | 40;
  std::string got;
  ASSERT_TRUE(dos::HostCallRead(address, got));
  EXPECT_EQ(got, text);
  std::string longPath(80, 'p');
  ASSERT_TRUE(dos::HostCallWrite(address, longPath));
  std::string file = ReadFile(path);
  EXPECT_EQ(static_cast<unsigned char>(file[40]), 65);
  EXPECT_EQ(file.substr(41, 65), std::string(65, 'p'));
  EXPECT_EQ(file.substr(41 + 65, 10), std::string(10, '.'));

  // A length byte that promises more than the file holds, a closed
  // descriptor, an offset past the end.
  ASSERT_EQ(pwrite(fd, "\xFF", 1, 90), 1);
  EXPECT_FALSE(dos::HostCallRead((static_cast<uint32_t>(fd) << 16) | 90, got));
  EXPECT_FALSE(dos::HostCallRead((static_cast<uint32_t>(fd) << 16) | 500, got));
  ::close(fd);
  EXPECT_FALSE(dos::HostCallRead(address, got));
  EXPECT_FALSE(dos::HostCallWrite(address, "x"));
}

}  // namespace

namespace {

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A run's database file is handed on by moving: the handle goes along, the
// one moved from is closed, and the handle it replaces is given back.
TEST_F(FilesTest, MovingHandsTheHandleOnAndClosesTheOneReplaced) {
  WriteFile(t / "one", "first");
  WriteFile(t / "two", "second");
  const size_t before = OpenDescriptors();
  dos::File a;
  ASSERT_EQ(a.Open("c:\\one", dos::Access::kRead), dos::kOk);
  dos::File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  EXPECT_EQ(ReadAll(b), "first");

  dos::File c;
  ASSERT_EQ(c.Open("c:\\two", dos::Access::kRead), dos::kOk);
  EXPECT_EQ(OpenDescriptors(), before + 2);
  b = std::move(c);
  EXPECT_FALSE(c.IsOpen());
  EXPECT_EQ(ReadAll(b), "second");
  EXPECT_EQ(OpenDescriptors(), before + 1) << "the replaced handle stays open";
  b = dos::File();
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
