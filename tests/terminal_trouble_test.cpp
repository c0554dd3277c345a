// The selection window in a terminal that misbehaves: too small, resized
// while the window is open, closed under it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

using kyptest::Quote;
using kyptest::Shell;

bool WaitUntil(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

class TerminalTrouble : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    kyptest::MakeTree(home_.path(), {"music/bach", "music/bartok", "music/bizet"});
    auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, {{"KYP_DRIVES", "c=" + home_.path()}},
                                 home_.path());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }
  void TearDown() override {
    Tmux("kill-server");
    if (pid_ > 0 && Alive(pid_)) kill(pid_, SIGKILL);
  }
  std::string Tmux(const std::string& args) { return Shell("tmux -L " + socket_ + " " + args + " 2>&1"); }
  std::string Screen() { return Tmux("capture-pane -p -t t"); }

  // kyp b (three matches: the window opens) in a terminal of the given size;
  // its pid and exit code land in files of home.
  void StartWindow(int columns, int rows) {
    const std::string script = home_ / "run.sh";
    kyptest::WriteFile(script, "cd " + Quote(home_.path()) + "\necho $$ > pid\n" +
                                   "KYP_DRIVES=" + Quote("c=" + home_.path()) + " " +
                                   Quote(KYP_BINARY) + " b\necho $? > rc\nsleep 30\n");
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -s t 'env -i HOME=" + home_.path() + " PATH=/usr/bin:/bin TERM=xterm-256color bash " +
         Quote(script) + "'");
    ASSERT_TRUE(WaitUntil([&] { return !kyptest::ReadFile(home_ / "pid").empty(); }, 5000));
    const std::string shell = kyptest::ReadFile(home_ / "pid");
    // A terminal smaller than the screen shows only part of the window.
    if (columns >= 80 && rows >= 25) {
      ASSERT_TRUE(WaitUntil([&] { return Screen().find("bartok") != std::string::npos; }, 5000))
          << Screen();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    // The shell's one child is kyp, waiting for a key.
    const std::string child = Shell("pgrep -P " + std::to_string(std::stoi(shell)));
    ASSERT_FALSE(child.empty());
    pid_ = std::stoi(child);
    ASSERT_TRUE(kyptest::ReadFile(home_ / "rc").empty()) << "kyp ended: " << Screen();
  }
  std::string ExitCode() {
    WaitUntil([&] { return !kyptest::ReadFile(home_ / "rc").empty(); }, 5000);
    return kyptest::ReadFile(home_ / "rc");
  }

  TempDir home_;
  std::string socket_ = "kyp-trouble-" + std::to_string(getpid());
  pid_t pid_ = -1;
};

TEST_F(TerminalTrouble, SmallTerminalAndResizeWhileOpen) {
  StartWindow(40, 10);
  struct Step {
    int columns, rows;
  };
  for (const Step& s : {Step{100, 30}, Step{40, 10}, Step{20, 5}, Step{80, 25}}) {
    Tmux("resize-window -t t -x " + std::to_string(s.columns) + " -y " + std::to_string(s.rows));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(Alive(pid_)) << "kyp ended at " << s.columns << " x " << s.rows;
  }
  // Still reading keys: Down, Enter takes the second entry.
  Tmux("send-keys -t t Down Enter");
  EXPECT_EQ(ExitCode(), "0\n") << Screen();
  EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(home_ / "kyp.idx")), "");
}

TEST_F(TerminalTrouble, TerminalClosedUnderTheWindow) {
  StartWindow(80, 25);
  ASSERT_TRUE(Alive(pid_));
  Tmux("kill-server");  // the terminal's end: SIGHUP, then end of input
  EXPECT_TRUE(WaitUntil([&] { return !Alive(pid_); }, 5000)) << "kyp keeps running";
  EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(home_ / "kyp.idx")), "");
}

}  // namespace
