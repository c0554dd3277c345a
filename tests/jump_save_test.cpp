// The save of a jump: none when the bytes are those of the file, and
// otherwise one whose wait for the disk comes after the hand-off to the
// shell, while the next run still sees it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

class JumpSave : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"work/here", "work/there", "start"});
    env_ = {{"KYP_DRIVES", "c=" + root_.path()}, {"HOME", root_.path()}};
    ASSERT_EQ(Jump({"/create"}).code, kyp::ExitCode::kSuccess);
  }
  kyptest::ProgramResult Jump(const std::vector<std::string>& args) {
    return kyptest::RunProgram(KYP_BINARY, args, env_, root_ / "start");
  }
  struct stat Stat() const {
    struct stat st {};
    EXPECT_EQ(stat((root_ / "kyp.idx").c_str(), &st), 0);
    return st;
  }
  TempDir root_;
  std::map<std::string, std::string> env_;
};

TEST_F(JumpSave, ARepeatedJumpWritesNothing) {
  ASSERT_EQ(Jump({"here"}).code, kyp::ExitCode::kSuccess);
  const auto bytes = kyptest::ReadBytes(root_ / "kyp.idx");
  const struct stat before = Stat();
  for (int i = 0; i < 3; ++i) {
    auto r = Jump({"here"});
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
    EXPECT_EQ(r.cdFile, root_ / "work/here\n");
  }
  const struct stat after = Stat();
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(kyptest::ReadBytes(root_ / "kyp.idx"), bytes);
  // A jump elsewhere changes the history, and is saved.
  ASSERT_EQ(Jump({"there"}).code, kyp::ExitCode::kSuccess);
  const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "kyp.idx"));  // waits for it
  EXPECT_NE(Stat().st_ino, before.st_ino);
  ASSERT_FALSE(view.history.empty());
  EXPECT_EQ(view.history[0], "c:\\work\\there");
}

TEST_F(JumpSave, TheHandOffDoesNotWaitForTheDisk) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  ASSERT_EQ(Jump({"here"}).code, kyp::ExitCode::kSuccess);
  // The calls of the jump and of every process it starts, in order.
  const std::string trace = root_ / "trace";
  auto env = env_;
  env["ASAN_OPTIONS"] = "detect_leaks=0";  // LeakSanitizer cannot work under ptrace
  auto r = kyptest::RunProgram("/usr/bin/strace",
                               {"-f", "-o", trace, "-e", "trace=fsync,rename,exit_group,openat", KYP_BINARY, "there"},
                               env, root_ / "start");
  ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(r.cdFile, root_ / "work/there\n");
  std::istringstream lines(kyptest::ReadFile(trace));
  std::string jump, line;
  int handOff = -1, sync = -1, rename = -1, n = 0;
  bool jumpWaits = false;
  for (; std::getline(lines, line); ++n) {
    const std::string pid = line.substr(0, line.find(' '));
    if (jump.empty()) jump = pid;
    const bool syncs = line.find("fsync(") != std::string::npos;
    const bool renames = line.find("rename(") != std::string::npos && line.find("/kyp.idx\"") != std::string::npos;
    if (pid == jump && line.find("/cd\"") != std::string::npos) handOff = n;
    // The jump itself neither waits for the disk nor renames: its last save
    // is finished by another process, after the hand-off was written.
    if (pid == jump && (syncs || renames)) jumpWaits = true;
    if (pid != jump && syncs) sync = n;
    if (pid != jump && renames) rename = n;
  }
  const std::string calls = kyptest::ReadFile(trace);
  EXPECT_FALSE(jumpWaits) << calls;
  ASSERT_GE(handOff, 0) << calls;
  ASSERT_GE(sync, 0) << "the new content is never made durable:\n" << calls;
  EXPECT_LT(handOff, sync) << calls;
  EXPECT_LT(sync, rename) << calls;
  // Read as a run reads it (under its lock), the file holds the save.
  const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "kyp.idx"));
  ASSERT_FALSE(view.history.empty());
  EXPECT_EQ(view.history[0], "c:\\work\\there");
}

// The next jump reads the content of a save still waiting for the disk and
// hands off without waiting for it; its own save follows that one, after it.
TEST_F(JumpSave, TheNextJumpDoesNotWaitForTheLastSavesSync) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  kyptest::MakeTree(root_.path(), {"work/third"});
  ASSERT_EQ(Jump({"/create"}).code, 0);
  ASSERT_EQ(Jump({"third"}).code, 0);
  auto env = env_;
  env["ASAN_OPTIONS"] = "detect_leaks=0";  // LeakSanitizer cannot work under ptrace
  env["KYP_CD_FILE"] = root_ / "cd-first";
  // The first jump's save waits five seconds in its sync.
  kyptest::ChildProcess first("/usr/bin/strace",
                              {"-f", "-o", "/dev/null", "-e", "inject=fsync:delay_enter=5000000", KYP_BINARY, "here"},
                              env, root_ / "start", root_ / "first");
  const auto handedOff = [](const std::string& file) {
    for (int i = 0; i < 2000 && kyptest::ReadFile(file).empty(); ++i) usleep(10'000);
    return !kyptest::ReadFile(file).empty();
  };
  ASSERT_TRUE(handedOff(root_ / "cd-first"));
  env = env_;
  env["KYP_CD_FILE"] = root_ / "cd-second";
  kyptest::ChildProcess second(KYP_BINARY, {"there"}, env, root_ / "start", root_ / "second");
  ASSERT_TRUE(handedOff(root_ / "cd-second"));
  EXPECT_FALSE(first.Wait(0)) << "the second jump waited for the first one's save";
  ASSERT_TRUE(first.Wait(30000));
  ASSERT_TRUE(second.Wait(30000));
  EXPECT_EQ(second.Code(), 0) << second.Out() << second.Err();
  EXPECT_EQ(kyptest::ReadFile(root_ / "cd-second"), root_ / "work/there\n");
  // Both saves are in the file, in the order of the jumps.
  const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "kyp.idx"));
  ASSERT_EQ(view.error, "");
  const auto at = [&view](const std::string& path) {
    return std::find(view.history.begin(), view.history.end(), path) - view.history.begin();
  };
  EXPECT_EQ(at("c:\\work\\there"), 0);
  EXPECT_LT(at("c:\\work\\here"), at("c:\\work\\third"));
  EXPECT_LT(at("c:\\work\\third"), static_cast<long>(view.history.size()));
}

}  // namespace
