// The selection window in a terminal that misbehaves: too small, resized
// while the window is open, closed under it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

using kyptest::Quote;
using kyptest::Shell;
using kyptest::WaitUntil;

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

class TerminalTrouble : public ::testing::Test, protected kyptest::TmuxServer {
 protected:
  TerminalTrouble() : TmuxServer("kyp-trouble-") {}
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    kyptest::MakeTree(home_.path(), {"music/bach", "music/bartok", "music/bizet"});
    auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, {{"KYP_DRIVES", "c=" + home_.path()}},
                                 home_.path());
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  }
  void TearDown() override {
    Tmux("kill-server");
    if (pid_ > 0 && Alive(pid_)) kill(pid_, SIGKILL);
  }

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
  pid_t pid_ = -1;
};

// The window as the pane shows it: top and bottom frame lines at columns 4
// to 76, the three entries between them.
std::string WholeWindow(const std::string& screen) {
  std::vector<std::string> rows;
  for (size_t at = 0; at <= screen.size();) {
    const size_t nl = std::min(screen.find('\n', at), screen.size());
    rows.push_back(screen.substr(at, nl - at));
    at = nl + 1;
  }
  const std::string top = "    \xE2\x94\x8C";     // 4 blanks, then the corner
  const std::string bottom = "    \xE2\x94\x94";
  const std::string rightTop = "\xE2\x94\x90", rightBottom = "]\xE2\x94\x80\xE2\x94\x98";
  size_t t = 0;
  while (t < rows.size() && !(rows[t].starts_with(top) && rows[t].find("[F1 help]") != std::string::npos)) ++t;
  if (t == rows.size()) return "no top frame line";
  size_t b = t + 1;
  while (b < rows.size() && !rows[b].starts_with(bottom)) ++b;
  if (b == rows.size()) return "no bottom frame line";
  auto trimmed = [](std::string r) { return r.erase(r.find_last_not_of(' ') + 1); };
  if (!trimmed(rows[t]).ends_with(rightTop)) return "top line cut: " + rows[t];
  if (!trimmed(rows[b]).ends_with(rightBottom)) return "bottom line cut: " + rows[b];
  std::string list;
  for (size_t k = t + 1; k < b; ++k) list += rows[k] + "\n";
  for (const char* name : {"bach", "bartok", "bizet"}) {
    if (list.find(name) == std::string::npos) return std::string("no ") + name + " in\n" + list;
  }
  return "";
}

TEST_F(TerminalTrouble, ResizeWhileOpenRedrawsToFitThenEnds) {
  StartWindow(80, 25);
  Tmux("send-keys -t t Down");
  for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{79, 24}, std::pair{80, 8}}) {
    Tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
    EXPECT_TRUE(WaitUntil([&] { return WholeWindow(Screen()).empty(); }, 3000))
        << size << ": " << WholeWindow(Screen()) << "\n" << Screen();
    EXPECT_NE(Screen().find("[2/3]"), std::string::npos) << size << " keeps the entry\n" << Screen();
    ASSERT_TRUE(Alive(pid_)) << "kyp ended at " << size;
  }
  Tmux("resize-window -t t -x 40 -y 12");
  EXPECT_TRUE(WaitUntil([&] { return !Alive(pid_); }, 5000)) << "a window too big goes on";
  EXPECT_EQ(ExitCode(), "7\n");
  EXPECT_NE(Tmux("capture-pane -p -J -t t").find("KYP: terminal too small for the selection window"),
            std::string::npos) << Screen();
  EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(home_ / "kyp.idx")), "");
}

// Each screen in each terminal: whole, or not drawn with a line that says
// so and names the size it needs.  On 80 x 24 every screen works: the usage
// as lines that the terminal scrolls, the menu one row higher.
TEST(TerminalSizes, WindowUsageAndMenuAreWholeOrNotShown) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir home;
  kyptest::MakeTree(home.path(), {"music/bach", "music/bartok", "music/bizet", "tools"});
  const std::map<std::string, std::string> env = {{"KYP_DRIVES", "c=" + home.path()},
                                                  {"TERM", "xterm-256color"}};
  ASSERT_EQ(kyptest::RunProgram(KYP_BINARY, {"/create"}, env, home.path()).code, kyp::ExitCode::kSuccess);
  fs::copy_file(KYP_BINARY, home / "tools/kyp");
  const std::string kyp = Quote(KYP_BINARY);
  struct Screen {
    const char* name;
    std::string command;
    std::string shown;     // seen when it fits
    std::string keys;      // then these end it
    std::string code;      // with this exit code
    std::string tooSmall;  // the line when it does not fit
  };
  const std::vector<Screen> screens = {
      {"window", kyp + " b", "[1/3]", "Escape", "rc=7", "KYP: terminal too small for the selection window"},
      {"usage", kyp + " /?", "ren data olddat", "", "rc=0",
       "KYP: terminal too small for the usage screen: it needs 80 columns"},
      {"usage", kyp + " --help", "ren data olddat", "", "rc=0",
       "KYP: terminal too small for the usage screen: it needs 80 columns"},
      {"menu", "cd tools && PATH=. " + Quote(KYP_CFG_BINARY), "Your choice", "C-c", "rc=3",
       "kyp-cfg: terminal too small for the menu: it needs 80 columns and 24 rows"},
  };
  struct Size {
    int columns, rows;
    bool window, usage, menu;  // which screens fit
  };
  for (const Size& size : {Size{40, 12, false, false, false}, Size{79, 24, true, false, false},
                           Size{80, 23, true, true, false}, Size{80, 24, true, true, true},
                           Size{80, 25, true, true, true}, Size{200, 60, true, true, true}}) {
    for (const Screen& s : screens) {
      const std::string what = s.command + " in " + std::to_string(size.columns) + " x " +
                               std::to_string(size.rows);
      SCOPED_TRACE(what);
      const bool fits = s.name == std::string("window") ? size.window
                        : s.name == std::string("usage") ? size.usage : size.menu;
      const std::string rc = home / "rc";
      fs::remove(rc);
      kyptest::TmuxSession t(home.path(), size.columns, size.rows,
                             s.command + "\necho rc=$? > " + Quote(rc), env);
      auto code = [&] {
        kyptest::WaitUntil([&] { return !kyptest::ReadFile(rc).empty(); }, 5000);
        return kyptest::ReadFile(rc);
      };
      if (!fits) {
        EXPECT_EQ(code(), "rc=7\n") << t.Screen();
        EXPECT_NE(t.Screen().find(s.tooSmall), std::string::npos) << t.Screen();
        EXPECT_EQ(t.Raw().find("\x1b[?1049h"), std::string::npos) << "no pop-up screen";
        EXPECT_EQ(t.Modes(), "0 1");
        continue;
      }
      ASSERT_TRUE(t.WaitFor(s.shown)) << t.Screen();
      const std::string shown = t.Screen();
      if (s.name == std::string("window")) {
        EXPECT_EQ(WholeWindow(shown), "") << shown;
      }
      if (s.name == std::string("usage")) {
        // Painted from the top, or as lines whose first ones scrolled away.
        EXPECT_NE(shown.find(size.rows >= 25 ? "KYP 2.21" : "Examples:"), std::string::npos) << shown;
        EXPECT_EQ(t.Raw().find("\x1b[?1049h"), std::string::npos) << "the normal screen";
      }
      if (s.name == std::string("menu")) {
        EXPECT_NE(shown.find("KYP-CFG 2.21"), std::string::npos) << shown;
        EXPECT_NE(shown.find("15. (/w) Wait in menu"), std::string::npos) << shown;
        if (size.rows == 24) {
          // Item 4's five help lines below the input row, the title kept.
          t.Keys("4 Enter");
          ASSERT_TRUE(t.WaitFor(" 4: rescan complete drive")) << t.Screen();
          EXPECT_NE(t.Screen().find("KYP-CFG 2.21"), std::string::npos) << t.Screen();
        }
      }
      if (!s.keys.empty()) t.Keys(s.keys);
      EXPECT_EQ(code(), s.code + "\n") << t.Screen();
      EXPECT_EQ(t.Modes(), "0 1");
    }
  }
}

// F1 on 80 x 24: the key help in two pages, a key for each, then the window
// as it was.
TEST_F(TerminalTrouble, KeyHelpPagedOnEightyByTwentyFour) {
  StartWindow(80, 24);
  ASSERT_TRUE(WaitUntil([&] { return WholeWindow(Screen()).empty(); }, 3000)) << Screen();
  const std::string window = Screen();
  Tmux("send-keys -t t F1");
  ASSERT_TRUE(WaitUntil([&] { return Screen().find("[more: a key]") != std::string::npos; }, 3000)) << Screen();
  EXPECT_NE(Screen().find("Keys for KYP 2.21"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("Esc          : abort operation"), std::string::npos) << Screen();
  Tmux("send-keys -t t q");
  ASSERT_TRUE(WaitUntil([&] { return Screen().find("[press a key]") != std::string::npos; }, 3000)) << Screen();
  EXPECT_NE(Screen().find("other char.  : add char to partial name"), std::string::npos) << Screen();
  Tmux("send-keys -t t q");
  EXPECT_TRUE(WaitUntil([&] { return Screen() == window; }, 3000)) << Screen();
  ASSERT_TRUE(Alive(pid_));
  Tmux("send-keys -t t Escape");
  EXPECT_EQ(ExitCode(), "7\n");
}

TEST_F(TerminalTrouble, TerminalClosedUnderTheWindow) {
  StartWindow(80, 25);
  ASSERT_TRUE(Alive(pid_));
  Tmux("kill-server");  // the terminal's end: SIGHUP, then end of input
  EXPECT_TRUE(WaitUntil([&] { return !Alive(pid_); }, 5000)) << "kyp keeps running";
  EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(home_ / "kyp.idx")), "");
}

// A menu that no longer fits ends unsaved, with the line that says why.
TEST(TerminalSizes, MenuMadeTooSmallEndsUnsaved) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir home;
  kyptest::MakeTree(home.path(), {"tools"});
  fs::copy_file(KYP_BINARY, home / "tools/kyp");
  const auto before = kyptest::ReadBytes(home / "tools/kyp");
  const std::string rc = home / "rc";
  kyptest::TmuxSession t(home.path(), 80, 25,
                         "cd tools && PATH=. " + Quote(KYP_CFG_BINARY) + "\necho rc=$? > " + Quote(rc),
                         {{"TERM", "xterm-256color"}});
  ASSERT_TRUE(t.WaitFor("Your choice")) << t.Screen();
  t.Keys("9 Enter");  // a change that is not saved
  ASSERT_TRUE(t.WaitFor("Your choice")) << t.Screen();
  t.Resize(80, 20);
  EXPECT_TRUE(kyptest::WaitUntil([&] { return !kyptest::ReadFile(rc).empty(); }, 5000)) << t.Screen();
  EXPECT_EQ(kyptest::ReadFile(rc), "rc=7\n");
  EXPECT_NE(t.Screen().find("kyp-cfg: terminal too small for the menu: it needs 80 columns and 24 rows"),
            std::string::npos) << t.Screen();
  EXPECT_EQ(kyptest::ReadBytes(home / "tools/kyp"), before);
  EXPECT_EQ(t.Modes(), "0 1");
}

}  // namespace
