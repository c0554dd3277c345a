/*
 * Checks the PATH split and the program test against real environment values and real files. The
 * first test changes PATH for the whole process, so a guard object puts it back; the second builds
 * its files in a temporary directory.
 */
#include "platform/posix/started_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Keeps an unset PATH apart from an empty one, since the two give different search results, and
// restores whichever it found.
class SavedPath {
 public:
  SavedPath() {
    if (const char* path = std::getenv("PATH")) saved_ = path;
  }
  ~SavedPath() {
    if (saved_) setenv("PATH", saved_->c_str(), 1); else unsetenv("PATH");
  }

 private:
  std::optional<std::string> saved_;
};

// An unset PATH searches nowhere; an empty entry is the current directory,
// as for the shell.
TEST(StartedProgramTest, SearchDirectoriesOfPath) {
  SavedPath saved;
  struct Case {
    const char* path;  // nullptr: unset
    std::vector<std::string> dirs;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {"."}},
      {"/bin", {"/bin"}},
      {"/a::/b", {"/a", ".", "/b"}},
      {":/a:", {".", "/a", "."}},
  };
  for (const auto& c : cases) {
    if (c.path) setenv("PATH", c.path, 1); else unsetenv("PATH");
    EXPECT_EQ(dos::host::ProgramSearchDirectories(), c.dirs) << (c.path ? c.path : "(unset)");
  }
}

TEST(StartedProgramTest, OnlyAnExecutableRegularFileIsAProgram) {
  kyptest::TempDir t;
  kyptest::MakeTree(t.path(), {"dir"});
  // With its execute bits set, the directory can only be refused for its type.
  chmod((t / "dir").c_str(), 0755);
  kyptest::WriteFile(t / "tool", "#!/bin/sh\n");
  chmod((t / "tool").c_str(), 0755);
  kyptest::WriteFile(t / "text", "");
  EXPECT_TRUE(dos::host::IsProgramFile(t / "tool"));
  EXPECT_FALSE(dos::host::IsProgramFile(t / "text"));
  EXPECT_FALSE(dos::host::IsProgramFile(t / "dir"));
  EXPECT_FALSE(dos::host::IsProgramFile(t / "missing"));
}

}  // namespace
