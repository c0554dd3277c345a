#include "platform/posix/open_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A temporary file whose save was killed before its rename: still at its
// name, held by nobody.
std::string Leftover(const std::string& target) {
  dos::host::TemporaryFile temp(target);
  EXPECT_TRUE(temp.Made());
  EXPECT_TRUE(temp.Fill("left by a killed save", 0600));
  const std::string path = temp.path();
  temp.Keep()->SetLock(dos::host::LockMode::kNone);
  return path;
}

// What a save removes: the temporary files of killed saves of that target
// only, never one that a save still holds, nor a file of the user's that
// only looks like one, whatever its name.
TEST(StaleTemporariesTest, OnlyUnheldTemporariesOfTheTargetGo) {
  kyptest::TempDir dir;
  dos::host::TemporaryFile held(dir / "kyp.idx");
  ASSERT_TRUE(held.Fill("being written", 0600));
  const std::string leftover = Leftover(dir / "kyp.idx");
  const std::string otherTarget = Leftover(dir / "other.idx");
  const std::string leftName = fs::path(leftover).filename();
  std::string kept[] = {
      "kyp.idx", ".kyp.idx.backup", ".kyp.idx.notes1", ".kyp.idx.AbCdEf",
      ".kyp.idx.0123456789abcdef",                          // the form, not the inode
      leftName.substr(1),                                   // no leading dot
      leftName.substr(0, leftName.size() - 1),              // cut short
      leftName + "0",                                       // one too many
  };
  for (const auto& name : kept) kyptest::WriteFile(dir / name, "the user's");
  // A copy that the user put in the place of a leftover: the name is that
  // of another inode.
  const std::string replaced = Leftover(dir / "kyp.idx");
  fs::copy_file(replaced, dir / "copy");
  fs::rename(dir / "copy", replaced);
  EXPECT_TRUE(dos::host::RemoveStaleTemporaries(dir.path() + "/", "kyp.idx"));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(held.path())) << "a save still writing keeps its file";
  EXPECT_TRUE(fs::exists(otherTarget)) << "another target's";
  EXPECT_TRUE(fs::exists(replaced)) << "the user's copy";
  for (const auto& name : kept) EXPECT_EQ(kyptest::ReadFile(dir / name), "the user's") << name;
  EXPECT_FALSE(dos::host::RemoveStaleTemporaries(dir.path() + "/", "kyp.idx"));
}

}  // namespace
