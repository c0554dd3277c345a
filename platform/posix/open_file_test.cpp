#include "platform/posix/open_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

// What a save removes when it finds the directory unlisted: the temporary
// files of killed saves of that target only, never one that a save still
// holds, nor a name that only looks like one.
TEST(StaleTemporariesTest, OnlyUnheldTemporariesOfTheTargetGo) {
  kyptest::TempDir dir;
  dos::host::TemporaryFile held(dir / "kyp.idx");
  ASSERT_TRUE(held.Made());
  const std::string kept[] = {
      "kyp.idx",         "kyp.idx.AbCdEf",  // no leading dot
      ".kyp.idx.AbCdE",  ".kyp.idx.AbCdEfG",  // suffix too short, too long
      ".kyp.idxxAbCdEf", ".kyp.id.AbCdEf",  ".other.AbCdEf",
  };
  for (const auto& name : kept) kyptest::WriteFile(dir / name, "x");
  kyptest::WriteFile(dir / ".kyp.idx.AbCdEf", "left by a killed save");

  EXPECT_TRUE(dos::host::RemoveStaleTemporaries(dir.path() + "/", "kyp.idx"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".kyp.idx.AbCdEf"));
  EXPECT_TRUE(std::filesystem::exists(held.path())) << "a save still writing keeps its file";
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_FALSE(dos::host::RemoveStaleTemporaries(dir.path() + "/", "kyp.idx"));
}

}  // namespace
