#include "platform/posix/path_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Resolving paths one after the other, with the answers for the leading
// directories kept, gives what resolving each alone gives: through links in
// the middle and at the end, dangling links, missing entries and files.
TEST(RealPathsTest, SharedResolutionEqualsResolvingEachAlone) {
  kyptest::TempDir dir;
  fs::create_directories(dir / "a/b/c");
  fs::create_directories(dir / "x/y");
  fs::create_directory_symlink(dir / "x", dir / "a/link");       // a link in the middle of a path
  fs::create_directory_symlink("../x/y", dir / "a/b/relative");   // a relative link at the end
  fs::create_directory_symlink(dir / "gone", dir / "a/dangling");
  kyptest::WriteFile(dir / "a/file", "");
  const std::string paths[] = {
      dir / "a/b/c", dir / "a/b", dir / "a/link/y", dir / "a/link", dir / "a/b/relative",
      dir / "a/dangling", dir / "a/dangling/more", dir / "a/missing", dir / "a/missing/more",
      dir / "a/file", dir / "a/file/more", dir / "a/b/c", "/", dir.path(),
  };
  dos::host::RealPaths shared;
  for (const std::string& path : paths) EXPECT_EQ(shared.Resolve(path), dos::host::RealPath(path)) << path;
  // A path met after its directories were resolved through a link.
  EXPECT_EQ(shared.Resolve(dir / "a/link/y"), dos::host::RealPath(dir / "x/y"));
}

// Directories known to be physical (the working directory and those above
// it) change no answer: paths below them, through links or missing, resolve
// as alone.
TEST(RealPathsTest, KnownPhysicalDirectoriesChangeNoAnswer) {
  kyptest::TempDir dir;
  fs::create_directories(dir / "a/b/c");
  fs::create_directories(dir / "x/y");
  fs::create_directory_symlink(dir / "x", dir / "a/b/link");
  const std::string physical = dos::host::RealPath(dir / "a/b");
  ASSERT_FALSE(physical.empty());
  const std::string paths[] = {
      physical, physical + "/c", physical + "/link", physical + "/link/y", physical + "/missing",
      dos::host::RealPath(dir / "a"), dir / "a/b/link/y", dir / "x", "/",
  };
  for (const std::string& path : paths) {
    dos::host::RealPaths shared;
    shared.KnowPhysical(physical);
    EXPECT_EQ(shared.Resolve(path), dos::host::RealPath(path)) << path;
  }
  // Nothing is known from a path the kernel cannot have given.
  dos::host::RealPaths shared;
  shared.KnowPhysical("relative/a");
  EXPECT_EQ(shared.Resolve(dir / "a/b/link"), dos::host::RealPath(dir / "x"));
}

}  // namespace
