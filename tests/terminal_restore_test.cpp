// The terminal comes back as it was, whatever ends the run: the normal
// screen, a visible cursor, the old modes, and the run's last message on it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

using kyptest::Quote;
using kyptest::TempDir;
using kyptest::TmuxSession;
using kyptest::WaitUntil;

class TerminalRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kyptest::Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    kyptest::MakeTree(home_.path(), {"music/bach", "music/bartok", "music/bizet"});
    auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, {{"KYP_DRIVES", "c=" + home_.path()}},
                                 home_.path());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    db_ = kyptest::ReadBytes(home_ / "kyp.idx");
  }

  // Runs `kyp args` in a terminal of the given size; the terminal's modes
  // before and after go to files, the exit code to the screen.
  std::unique_ptr<TmuxSession> Start(const std::string& args,
                                     std::map<std::string, std::string> env = {},
                                     int columns = 80, int rows = 25) {
    env.emplace("KYP_DRIVES", "c=" + home_.path());
    env.emplace("TERM", "xterm-256color");
    const std::string script = "stty -a > stty.before\necho $$ > shell.pid\n" +
                               Quote(KYP_BINARY) + " " + args +
                               "\necho rc=$? > rc\nstty -a > stty.after\necho ended\n";
    return std::make_unique<TmuxSession>(home_.path(), columns, rows, script, env);
  }
  std::string Code() {
    WaitUntil([&] { return !kyptest::ReadFile(home_ / "rc").empty(); }, 5000);
    return kyptest::ReadFile(home_ / "rc");
  }
  // The pid of kyp, the one child of the script's shell.
  pid_t Kyp() {
    WaitUntil([&] { return !kyptest::ReadFile(home_ / "shell.pid").empty(); }, 5000);
    const std::string shell = kyptest::ReadFile(home_ / "shell.pid");
    const std::string child = kyptest::Shell("pgrep -P " + std::to_string(std::stoi(shell)));
    return child.empty() ? -1 : std::stoi(child);
  }
  void ExpectTerminalAsBefore(TmuxSession& t) {
    ASSERT_TRUE(WaitUntil([&] { return !kyptest::ReadFile(home_ / "stty.after").empty(); }, 5000));
    EXPECT_EQ(kyptest::ReadFile(home_ / "stty.after"), kyptest::ReadFile(home_ / "stty.before"));
    EXPECT_EQ(t.Modes(), "0 1") << "normal screen, visible cursor";
  }

  TempDir home_;
  std::vector<unsigned char> db_;
};

TEST_F(TerminalRestore, MessageOfAWindowRunIsOnTheNormalScreen) {
  auto t = Start("b", {{"KYP_color", "7 7"}});
  EXPECT_EQ(Code(), "rc=12\n");
  EXPECT_TRUE(t->WaitFor("KYP: KYP_color specification is incorrect")) << t->Screen();
  ExpectTerminalAsBefore(*t);
}

TEST_F(TerminalRestore, DumbTerminalGetsNoScreen) {
  auto t = Start("b", {{"TERM", "dumb"}});
  EXPECT_EQ(Code(), "rc=7\n");
  EXPECT_TRUE(t->WaitFor("KYP: no terminal for the selection window")) << t->Screen();
  ExpectTerminalAsBefore(*t);
  EXPECT_EQ(t->Raw().find('\x1b'), std::string::npos) << "no terminal sequence at all";
}

}  // namespace
