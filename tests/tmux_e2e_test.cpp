// End-to-end runs of the real programs in a real terminal: a tmux session
// with a bash that has the shell function loaded.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

using kyptest::Quote;
using kyptest::Shell;

// One tmux server of its own, one window of 80 x 25 running bash.
class Terminal : public kyptest::TmuxServer {
 public:
  explicit Terminal(const TempDir& home, const std::string& drives = "") : TmuxServer("kyp-e2e-") {
    std::string rc = home / "bashrc";
    kyptest::WriteFile(rc, "PS1='$ '\nexport KYP_DRIVES=" + Quote(drives.empty() ? "c=" + home.path() : drives) +
                               "\nexport KYP_PROGRAM=" + Quote(KYP_BINARY) +
                               "\nunset KYP KYP_COLOR\n. " +
                               Quote(std::string(KYP_SOURCE_DIR) + "/share/kyp/kyp.sh") +
                               "\ncd " + Quote(home.path()) + "\n");
    Tmux("new-session -d -x 80 -y 25 -s t 'env -i HOME=" + home.path() +
         " PATH=/usr/bin:/bin TERM=xterm-256color bash --noprofile --rcfile " + Quote(rc) +
         " -i'");
    WaitForPrompt();
  }
  // Waits until the last non-empty row is a bare prompt (tmux trims the
  // blank behind "$").
  bool WaitForPrompt(int ms = 5000) {
    return kyptest::WaitUntil([&] {
      std::string screen = Screen();
      while (!screen.empty() && (screen.back() == '\n' || screen.back() == ' ')) screen.pop_back();
      const size_t nl = screen.rfind('\n');
      return screen.substr(nl == std::string::npos ? 0 : nl + 1) == "$";
    }, ms);
  }
  // Types a command line and Enter.
  void Run(const std::string& line) {
    Type(line);
    Keys("Enter");
  }
};

class TmuxEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    kyptest::MakeTree(home_.path(), {"music/bach", "music/bartok", "music/bizet", "docs/letters"});
    auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, {{"KYP_DRIVES", "c=" + home_.path()}},
                                 home_.path());
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  }
  // Where the shell is now, read through a file so the prompt is not parsed.
  std::string ShellDirectory(Terminal& t) {
    std::string file = home_ / ".pwd";
    fs::remove(file);
    t.Run("pwd > " + Quote(file));
    for (int i = 0; i < 100 && !fs::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string dir = kyptest::ReadFile(file);
    if (!dir.empty() && dir.back() == '\n') dir.pop_back();
    return dir;
  }
  TempDir home_;
};

TEST_F(TmuxEndToEnd, ArrowsAndEnterChangeTheShellsDirectory) {
  Terminal t(home_);
  t.Run("kyp b");
  ASSERT_TRUE(t.WaitFor("[F1 help]")) << t.Screen();
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("bach"), std::string::npos) << screen;
  EXPECT_NE(screen.find("bartok"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[1/3]"), std::string::npos) << screen;
  t.Keys("Down");
  ASSERT_TRUE(t.WaitFor("[2/3]")) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForPrompt()) << t.Screen();
  EXPECT_EQ(ShellDirectory(t), home_ / "music/bartok");
}

// A fragment that matches in the main file and in the files of two drives
// of their own: one window lists all three, each under its drive, and the
// shell lands on the one picked from the last file.
TEST_F(TmuxEndToEnd, OneWindowListsTheMatchesOfThreeFiles) {
  TempDir usr;
  kyptest::MakeTree(home_.path(), {"docs/proj-notes", "src/proj-a/lib"});
  kyptest::MakeTree(usr.path(), {"proj-b", "share/x"});
  const std::string drives = "c=" + home_.path() + ";s=" + home_ / "src" + ",own;u=" + usr.path() + ",own";
  auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, {{"KYP_DRIVES", drives}}, home_.path());
  ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  ASSERT_TRUE(fs::exists(home_ / "kyp_s.idx") && fs::exists(home_ / "kyp_u.idx"));
  Terminal t(home_, drives);
  t.Run("kyp proj");
  ASSERT_TRUE(t.WaitFor("[1/3]")) << t.Screen();
  const std::string screen = t.Screen();
  const size_t c = screen.find("c:\\docs\\proj-notes"), s = screen.find("s:\\proj-a"), u = screen.find("u:\\proj-b");
  ASSERT_NE(c, std::string::npos) << screen;
  ASSERT_NE(s, std::string::npos) << screen;
  ASSERT_NE(u, std::string::npos) << screen;
  EXPECT_LT(c, s) << screen;  // the main file's drive first, then the own drives by letter
  EXPECT_LT(s, u) << screen;
  t.Keys("Down");
  ASSERT_TRUE(t.WaitFor("[2/3]")) << t.Screen();
  t.Keys("Down");
  ASSERT_TRUE(t.WaitFor("[3/3]")) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForPrompt()) << t.Screen();
  EXPECT_EQ(ShellDirectory(t), usr / "proj-b");
}

// A key beyond ASCII arrives as UTF-8 and narrows the list as its code
// page 437 letter.
TEST_F(TmuxEndToEnd, TypedAccentNarrowsTheList) {
  kyptest::MakeTree(home_.path(), {"music/tango", "music/t\xC3\xA9l\xC3\xA9" "charger"});
  auto scan = kyptest::RunProgram(KYP_BINARY, {"/create"}, {{"KYP_DRIVES", "c=" + home_.path()}}, home_.path());
  ASSERT_EQ(scan.code, kyp::ExitCode::kSuccess) << scan.out << scan.err;
  Terminal t(home_);
  t.Run("kyp t");
  ASSERT_TRUE(t.WaitFor("[1/2]")) << t.Screen();
  EXPECT_NE(t.Screen().find("t\xC3\xA9l\xC3\xA9"), std::string::npos) << t.Screen();
  t.Type("\xC3\xA9");
  ASSERT_TRUE(t.WaitFor("[1/1]")) << t.Screen();
  EXPECT_NE(t.Screen().find("[t\xC3\xA9 "), std::string::npos) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForPrompt()) << t.Screen();
  EXPECT_EQ(ShellDirectory(t), home_ / "music/t\xC3\xA9l\xC3\xA9" "charger");
}

// As on DOS: d:\x\y, then c:, then d: opens on d:\x\y, where Enter lands.
TEST_F(TmuxEndToEnd, EachDriveKeepsItsDirectory) {
  TempDir d;
  kyptest::MakeTree(d.path(), {"w", "x/y"});
  const std::string drives = "c=" + home_.path() + ";d=" + d.path();
  auto r = kyptest::RunProgram(KYP_BINARY, {"/create", "cd"}, {{"KYP_DRIVES", drives}}, home_.path());
  ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  Terminal t(home_, drives);
  t.Run("kyp 'd:\\x\\y'");
  ASSERT_TRUE(t.WaitForPrompt()) << t.Screen();
  EXPECT_EQ(ShellDirectory(t), d / "x/y");
  t.Run("clear; kyp c:");
  ASSERT_TRUE(t.WaitFor("[F1 help]")) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForPrompt()) << t.Screen();
  EXPECT_EQ(ShellDirectory(t), home_.path());
  t.Run("clear; kyp d:");
  ASSERT_TRUE(t.WaitFor("[4/4]")) << t.Screen();  // y, the last of d:\ w x y
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForPrompt()) << t.Screen();
  EXPECT_EQ(ShellDirectory(t), d / "x/y");
}

TEST_F(TmuxEndToEnd, EscLeavesTheTerminalAsItWas) {
  Terminal t(home_);
  t.Run("echo before-the-window");
  ASSERT_TRUE(t.WaitFor("before-the-window\n$"));
  t.Type("kyp b");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string typed = t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("[F1 help]")) << t.Screen();
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("$ kyp b\n$")) << t.Screen();
  // The screen is the one from before the window, plus the new prompt line.
  std::string after = t.Screen();
  EXPECT_EQ(after.substr(0, after.find("$ kyp b")), typed.substr(0, typed.find("$ kyp b")));
  t.Run("echo code=$?");
  EXPECT_TRUE(t.WaitFor("code=7")) << t.Screen();
  EXPECT_EQ(ShellDirectory(t), home_.path());
}

TEST_F(TmuxEndToEnd, AltMCreatesADirectoryThatTheWindowThenLists) {
  Terminal t(home_);
  t.Run("kyp b");
  ASSERT_TRUE(t.WaitFor("[1/3]")) << t.Screen();
  t.Keys("M-m");
  ASSERT_TRUE(t.WaitFor("Create ")) << t.Screen();
  t.Type("brahms");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("[1/4]")) << t.Screen();
  EXPECT_TRUE(fs::is_directory(home_ / "music/bach/brahms"));
  EXPECT_NE(t.Screen().find("brahms"), std::string::npos) << t.Screen();
  t.Keys("Escape");
  EXPECT_TRUE(t.WaitForPrompt()) << t.Screen();
}

TEST_F(TmuxEndToEnd, ConfiguratorPatchesACopyWhoseUsageScreenShowsIt) {
  std::string copy = home_ / "bin/kyp";
  fs::create_directories(home_ / "bin");
  fs::copy_file(KYP_BINARY, copy);
  Terminal t(home_);
  // Item 9 toggles the menu letters off; item 3 sets the history to 35.
  t.Run("cd " + Quote(home_ / "bin") + " && PATH=. " + Quote(KYP_CFG_BINARY));
  ASSERT_TRUE(t.WaitFor("Your choice")) << t.Screen();
  t.Type("9");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Your choice")) << t.Screen();
  t.Type("3");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("maximum # of directories in history")) << t.Screen();
  t.Type("35");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Your choice")) << t.Screen();
  t.Type("0");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Patches have been made to ")) << t.Screen();
  t.Run("clear; ./kyp /?");
  ASSERT_TRUE(t.WaitFor("last used directories")) << t.Screen();
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("[off] /m - Menu choices"), std::string::npos) << screen;
  EXPECT_NE(screen.find("present the 35 last used directories"), std::string::npos) << screen;
}

// In a terminal, a usage text sent to a file or a pipe arrives there as
// plain lines and leaves the screen alone; on the terminal itself it ends
// with a line end, so the prompt gets a row of its own.
TEST_F(TmuxEndToEnd, UsageFollowsStandardOutput) {
  Terminal t(home_);
  const std::string lastRow = "kyp ren data olddat  - rename dir .\\data to .\\olddat and update KYP-database";
  const std::string file = home_ / "usage.txt", piped = home_ / "piped.txt";
  t.Run("echo before; kyp /? > " + Quote(file) + "; kyp -h | cat > " + Quote(piped) +
        "; echo code=$?");
  ASSERT_TRUE(t.WaitFor("code=0")) << t.Screen();
  EXPECT_NE(t.Screen().find("before"), std::string::npos) << "the screen was cleared";
  for (const std::string& f : {file, piped}) {
    std::string text = kyptest::ReadFile(f);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24) << f << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << f;
    EXPECT_NE(text.find("\n" + lastRow + "\n"), std::string::npos) << f << text;
  }
  t.Run("kyp /?");
  ASSERT_TRUE(t.WaitFor(lastRow + "\n$")) << t.Screen();
}

}  // namespace
