// The command line as a user types it in bash, zsh and fish (in tmux, with
// the shipped shell functions): host paths as the shell expands them, and a
// shell whose directory was removed under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using kyptest::Quote;

struct ShellKind {
  std::string name;
  std::string start;   // the interactive shell without start-up files
  std::string load;    // the README's line
  std::string status;  // the last command's status
};

const std::vector<ShellKind>& Shells() {
  static const std::string share = std::string(KYP_SOURCE_DIR) + "/share/kyp/";
  static const std::vector<ShellKind> shells = {
      {"bash", "bash --noprofile --norc -i", ". " + Quote(share + "kyp.sh"), "$?"},
      {"zsh", "zsh -f -i", ". " + Quote(share + "kyp.sh"), "$?"},
      {"fish", "fish --no-config -i", "source " + Quote(share + "kyp.fish"), "$status"},
  };
  return shells;
}

class ShellCommandLine : public ::testing::TestWithParam<ShellKind> {
 protected:
  void SetUp() override {
    if (kyptest::Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    if (kyptest::Shell("command -v " + GetParam().name).empty()) GTEST_SKIP() << GetParam().name << " is not installed";
    kyptest::MakeTree(root_.path(), {"home/src/deep", "home/proj", "state", "outside/a/b"});
    const std::string home = Home();
    auto scan = kyptest::RunProgram(KYP_BINARY, {"/create"}, Environment(), home);
    ASSERT_EQ(scan.code, 0) << scan.out << scan.err;
    term_.Tmux("new-session -d -x 200 -y 40 -s t " +
               Quote("cd " + Quote(home) + " && env -i HOME=" + Quote(home) +
                     " PATH=/usr/bin:/bin TERM=xterm-256color KYP_DRIVES=" + Quote("c=" + home) +
                     " XDG_STATE_HOME=" + Quote(root_ / "state") + " KYP_PROGRAM=" + Quote(KYP_BINARY) + " " +
                     GetParam().start));
    Run(GetParam().load + "; echo loaded:" + GetParam().status);
    ASSERT_TRUE(term_.WaitFor("loaded:0")) << term_.Screen();
  }
  std::string Home() const { return root_ / "home"; }
  std::map<std::string, std::string> Environment() const {
    return {{"KYP_DRIVES", "c=" + Home()}, {"HOME", Home()}, {"XDG_STATE_HOME", root_ / "state"}};
  }
  void Run(const std::string& line) {
    term_.Type(line);
    term_.Keys("Enter");
  }
  // Runs the line, then shows where the shell is and the line's status.
  void RunAndReport(const std::string& line, const std::string& mark) {
    Run(line + "; echo \"" + mark + ":" + GetParam().status + ":$PWD:\"");
  }

  kyptest::TempDir root_;
  kyptest::TmuxServer term_{"cmdline-shells-", /*joinWrapped=*/true};
};

// A word that starts with "/", holds another "/" and names a host
// directory is a change to it; the history then leads back.
TEST_P(ShellCommandLine, HostPathsAreDirectChanges) {
  const std::string outside = root_ / "outside/a/b";
  RunAndReport("kyp ~/src/deep", "m1");
  EXPECT_TRUE(term_.WaitFor("m1:0:" + Home() + "/src/deep:")) << term_.Screen();
  RunAndReport("kyp " + outside, "m2");
  EXPECT_TRUE(term_.WaitFor("m2:0:" + outside + ":")) << term_.Screen();
  RunAndReport("kyp /tmp/", "m3");
  EXPECT_TRUE(term_.WaitFor("m3:0:/tmp:")) << term_.Screen();
  if (fs::is_directory("/usr/share/doc")) {
    RunAndReport("kyp /usr/share/doc", "m4");
    EXPECT_TRUE(term_.WaitFor("m4:0:/usr/share/doc:")) << term_.Screen();
  }
  // The history holds the recorded directory and the one it was left for.
  const auto history = kyptest::RunProgram(KYP_BINARY, {"--complete", "="}, Environment(), Home());
  EXPECT_EQ(history.out, "c:\\\nc:\\src\\deep\n");
}

// The shell's directory is removed: md of a relative name and "." are
// refused with the reason, nothing appears at the host's root, the shell
// stays; a search still goes where it points.
TEST_P(ShellCommandLine, RemovedDirectoryIsNeverTheRoot) {
  const std::string name = "kyp-cmdline-shell-" + std::to_string(getpid());
  Run("mkdir ~/gone; cd ~/gone; rmdir ~/gone; echo removed:" + GetParam().status);
  ASSERT_TRUE(term_.WaitFor("removed:0")) << term_.Screen();
  RunAndReport("kyp md " + name, "m1");
  EXPECT_TRUE(term_.WaitFor("m1:5:" + Home() + "/gone:")) << term_.Screen();
  RunAndReport("kyp .", "m2");
  EXPECT_TRUE(term_.WaitFor("m2:3:" + Home() + "/gone:")) << term_.Screen();
  EXPECT_TRUE(term_.WaitFor("KYP: unable to change to directory .; the current directory has no name"))
      << term_.Screen();
  EXPECT_FALSE(fs::exists("/" + name));
  EXPECT_FALSE(fs::exists(Home() + "/" + name));
  RunAndReport("kyp proj", "m3");
  EXPECT_TRUE(term_.WaitFor("m3:0:" + Home() + "/proj:")) << term_.Screen();
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellCommandLine, ::testing::ValuesIn(Shells()),
                         [](const auto& shell) { return shell.param.name; });

}  // namespace
