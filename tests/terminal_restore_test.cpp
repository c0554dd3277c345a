// The terminal comes back as it was, whatever ends the run: the normal
// screen, a visible cursor, the old modes, and the run's last message on it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  }

  // Runs `kyp args` in a terminal of the given size; the terminal's modes
  // before and after go to files, the exit code to the screen.
  std::unique_ptr<TmuxSession> Start(const std::string& args,
                                     std::map<std::string, std::string> env = {},
                                     int columns = 80, int rows = 25) {
    for (const char* f : {"rc", "stty.before", "stty.after", "shell.pid", "session.raw", "session.go"})
      std::filesystem::remove(home_ / f);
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

bool Stopped(pid_t pid) {
  const std::string stat = kyptest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// Every signal whose default ends the process, sent while the window waits:
// the terminal back, the interrupted run's message and code, nothing done.
// Those of faults count as interrupts when another process sends them.
TEST_F(TerminalRestore, InterruptingSignalsGiveTheTerminalBack) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                        SIGRTMIN, SIGRTMAX, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(sig);
    auto t = Start("b");
    ASSERT_TRUE(t->WaitFor("[1/3]")) << t->Screen();
    const pid_t kyp = Kyp();
    ASSERT_GT(kyp, 0);
    // As the window waits (the directory left is already in the history).
    const std::vector<unsigned char> waiting = kyptest::ReadBytes(home_ / "kyp.idx");
    kill(kyp, sig);
    EXPECT_EQ(Code(), "rc=" + std::to_string(128 + sig) + "\n");
    EXPECT_TRUE(t->WaitFor("KYP: interrupted")) << t->Screen();
    ExpectTerminalAsBefore(*t);
    EXPECT_EQ(kyptest::ReadBytes(home_ / "kyp.idx"), waiting) << "nothing done after the signal";
    EXPECT_EQ(kyptest::CheckDatabase(waiting), "");
  }
}

// As in a shell with job control: stopped from outside, the shell's modes
// while kyp is stopped, then fg.
TEST_F(TerminalRestore, StopGivesTheTerminalBackAndContinueTheWindow) {
  const std::string script = "set -m\nstty -a > stty.before\necho $$ > shell.pid\n" + Quote(KYP_BINARY) +
                             " b\nstty -a > stty.stopped\n"
                             "while [ ! -e fg.go ]; do sleep 0.05; done\nfg\necho rc=$? > rc\n"
                             "stty -a > stty.after\n";
  TmuxSession t(home_.path(), 80, 25, script,
                {{"KYP_DRIVES", "c=" + home_.path()}, {"TERM", "xterm-256color"}});
  ASSERT_TRUE(t.WaitFor("[1/3]")) << t.Screen();
  t.Keys("Down");
  ASSERT_TRUE(t.WaitFor("[2/3]")) << t.Screen();
  const std::string window = t.Screen();
  const pid_t pid = Kyp();
  ASSERT_GT(pid, 0);

  kill(pid, SIGTSTP);
  ASSERT_TRUE(WaitUntil([&] { return Stopped(pid); }, 5000));
  EXPECT_TRUE(WaitUntil([&] { return t.Modes() == "0 1"; }, 2000)) << t.Modes();
  ASSERT_TRUE(WaitUntil([&] { return !kyptest::ReadFile(home_ / "stty.stopped").empty(); }, 5000));
  EXPECT_EQ(kyptest::ReadFile(home_ / "stty.stopped"), kyptest::ReadFile(home_ / "stty.before"));

  kyptest::WriteFile(home_ / "fg.go", "");
  EXPECT_TRUE(WaitUntil([&] { return t.Modes() == "1 0"; }, 5000)) << t.Modes();
  EXPECT_TRUE(WaitUntil([&] { return t.Screen() == window; }, 2000)) << t.Screen();
  // Keys are read raw again: Down moves, Enter takes bizet.
  t.Keys("Down");
  EXPECT_TRUE(t.WaitFor("[3/3]")) << t.Screen();
  t.Keys("Enter");
  EXPECT_EQ(Code(), "rc=0\n");
  ExpectTerminalAsBefore(t);
}

// Alt-E runs df (as shipped) on the normal screen; its output stays there
// until a key, then the window is back.
TEST_F(TerminalRestore, ExternalProgramOutputWaitsForAKey) {
  auto t = Start("b");
  ASSERT_TRUE(t->WaitFor("[1/3]")) << t->Screen();
  t->Keys("M-e");
  ASSERT_TRUE(t->WaitFor("[press a key]")) << t->Screen();
  EXPECT_NE(t->Screen().find("Filesystem"), std::string::npos) << t->Screen();
  EXPECT_EQ(t->Modes().substr(0, 1), "0") << "the program's output is on the normal screen";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(t->Screen().find("[1/3]"), std::string::npos) << "the window waits for the key";
  t->Keys("Space");
  EXPECT_TRUE(t->WaitFor("[1/3]")) << t->Screen();
  EXPECT_EQ(t->Screen().find("[press a key]"), std::string::npos) << t->Screen();
  t->Keys("Escape");
  EXPECT_EQ(Code(), "rc=7\n");
  ExpectTerminalAsBefore(*t);
}

}  // namespace
