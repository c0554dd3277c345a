// kyp killed with SIGKILL at random moments while it writes the database:
// after every kill the file must still load and keep every record rule.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::ChildProcess;
using kyptest::TempDir;

// A tree of fanout^depth leaves below root/name.
void MakeWideTree(const std::string& root, const std::string& name, int fanout, int depth) {
  std::vector<std::string> level{root + "/" + name};
  fs::create_directories(level[0]);
  for (int d = 0; d < depth; ++d) {
    std::vector<std::string> next;
    for (const auto& dir : level)
      for (int i = 0; i < fanout; ++i) {
        next.push_back(dir + "/d" + std::to_string(d) + "x" + std::to_string(i));
        fs::create_directory(next.back());
      }
    level = std::move(next);
  }
}

struct Operation {
  std::string what;
  std::vector<std::string> args;
  std::string cwd;  // relative to the drive root
};

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    // About 800 directories: a scan writes a file of several KiB.
    MakeWideTree(root_.path(), "big", 9, 3);
    fs::create_directories(root_ / "edit");
    env_ = {{"KYP_DRIVES", "c=" + root_.path()}, {"HOME", root_.path()}};
    auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, env_, root_.path());
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  }

  std::string Db() const { return root_ / "kyp.idx"; }

  // Runs op to its end; returns how long it took.
  std::chrono::microseconds Time(const Operation& op) {
    auto start = std::chrono::steady_clock::now();
    ChildProcess p(KYP_BINARY, op.args, env_, root_ / op.cwd, scratch_ / "timed");
    EXPECT_TRUE(p.Wait(60000)) << op.what;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  TempDir root_;
  TempDir scratch_;
  std::map<std::string, std::string> env_;
};

TEST_F(CrashSafety, KilledWhileSavingLeavesAWholeDatabase) {
  // An untracked tree that automatic addition (method 2) takes in whole.
  MakeWideTree(root_.path(), "fresh", 8, 3);
  std::vector<Operation> ops = {
      {"rescan", {"/create"}, ""},
      {"quick rescan", {"/qscan"}, ""},
      {"add drive", {"/add", "c"}, ""},
      {"md", {"md", "c:\\edit\\n1"}, ""},
      {"md nested", {"md", "c:\\edit\\n1\\n2"}, ""},
      {"rd", {"rd", "c:\\edit\\n1\\n2"}, ""},
      {"ren", {"ren", "c:\\edit\\n1", "c:\\edit\\m1"}, ""},
      {"ren back", {"ren", "c:\\edit\\m1", "c:\\edit\\n1"}, ""},
      {"automatic addition", {"/u2", "zzqq"}, "fresh"},
      {"search", {"d2x4"}, "big/d0x1"},
  };
  std::vector<std::chrono::microseconds> spans;
  for (const auto& op : ops) spans.push_back(Time(op) * 5 / 4);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int kills = 0, finished = 0, loads = 0;
  const auto budget = std::chrono::seconds(15);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; std::chrono::steady_clock::now() - start < budget; ++round) {
    const size_t pick = rng() % ops.size();
    const Operation& op = ops[pick];
    if (op.what == "automatic addition" && round % 3 == 0) {
      // Let the next additions start from nothing again.
      kyptest::RunProgram(KYP_BINARY, {"rd", "/local", "c:\\fresh"}, env_, root_.path());
    }
    const auto delay = std::uniform_int_distribution<long>(0, spans[pick].count())(rng);
    ChildProcess p(KYP_BINARY, op.args, env_, root_ / op.cwd, scratch_ / "killed");
    ASSERT_TRUE(p.Started());
    if (p.Wait(static_cast<int>(delay / 1000)))
      ++finished;
    else if (p.Kill())
      ++kills;
    ASSERT_TRUE(fs::is_regular_file(Db())) << "after " << op.what << ", round " << round;
    const std::string broken = kyptest::CheckDatabase(kyptest::ReadBytes(Db()));
    ASSERT_EQ(broken, "") << "after " << op.what << " killed at " << delay << " us, round " << round;
    if (round % 8 == 0) {
      // The real program loads what the kill left (no change: method 0).
      auto r = kyptest::RunProgram(KYP_BINARY, {"/u0", "/s0", "qqzzqq"}, env_, root_.path());
      ASSERT_EQ(r.code, kyp::ExitCode::kNotFound) << r.out << r.err;
      ++loads;
    }
  }
  // A save that runs to its end clears what killed saves left behind.
  auto md = kyptest::RunProgram(KYP_BINARY, {"md", "c:\\edit\\last"}, env_, root_.path());
  ASSERT_EQ(md.code, kyp::ExitCode::kSuccess) << md.out << md.err;
  EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(Db())), "");
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    if (!entry.is_directory()) {
      EXPECT_EQ(entry.path().filename(), "kyp.idx");
    }
  }
  RecordProperty("kills", kills);
  RecordProperty("finished", finished);
  std::printf("[ crash    ] %d killed, %d finished, %d reloads\n", kills, finished, loads);
  EXPECT_GT(kills, 10) << "the kills must land inside the runs";
}

}  // namespace
