// Real terminals for tests: a tmux server of their own, and on it a pane of
// a chosen size running a script, with its modes and the raw bytes written
// to it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace kyptest {

inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// A tmux server of its own for a test's one session "t", killed with
// everything in it at the end.
class TmuxServer {
 public:
  // The socket's name starts with prefix; joinWrapped: Screen() joins a row
  // that wrapped with the next.
  explicit TmuxServer(const std::string& prefix, bool joinWrapped = false)
      : socket_(prefix + std::to_string(getpid()) + "-" + std::to_string(counter_++)),
        joinWrapped_(joinWrapped) {}
  ~TmuxServer() { Tmux("kill-server"); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  std::string Tmux(const std::string& args) {
    return Shell("tmux -L " + socket_ + " " + args + " 2>&1");
  }
  // Text typed as it stands, and keys by tmux's names.
  void Type(const std::string& text) { Tmux("send-keys -t t -l " + Quote(text)); }
  void Keys(const std::string& keys) { Tmux("send-keys -t t " + keys); }
  // The pane's rows.
  std::string Screen() { return Tmux(joinWrapped_ ? "capture-pane -p -J -t t" : "capture-pane -p -t t"); }
  // Waits until the pane shows text; returns whether it did.
  bool WaitFor(const std::string& text, int ms = 5000) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, ms);
  }

 private:
  static inline int counter_ = 0;
  std::string socket_;
  bool joinWrapped_;
};

// A pane of a chosen size on a server of its own, running a script.
class TmuxSession : public TmuxServer {
 public:
  // Runs `script` with bash in `dir` once the recording of the pane's output
  // has started; env holds the only variables besides HOME and PATH.
  TmuxSession(const std::string& dir, int columns, int rows, const std::string& script,
              const std::map<std::string, std::string>& env)
      : TmuxServer("kyp-tty-", /*joinWrapped=*/true), dir_(dir) {
    std::remove(Go().c_str());
    std::remove(RawFile().c_str());
    WriteFile(dir_ + "/session.sh", "cd " + Quote(dir_) + "\nwhile [ ! -e " + Quote(Go()) +
                                        " ]; do sleep 0.05; done\n" + script + "\nsleep 120\n");
    std::string vars = "HOME=" + Quote(dir_) + " PATH=/usr/bin:/bin";
    for (const auto& [name, value] : env) vars += " " + name + "=" + Quote(value);
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -s t " + Quote("env -i " + vars + " bash " + Quote(dir_ + "/session.sh")));
    Tmux("pipe-pane -o -t t " + Quote("cat >> " + Quote(RawFile())));
    WaitUntil([&] { return !Tmux("display -p -t t '#{pane_pipe}'").starts_with("0"); }, 2000);
    WriteFile(Go(), "");
  }
  // "alternate cursor": 1 when the pane shows the alternate screen, 1 when
  // its cursor is visible.
  std::string Modes() {
    std::string m = Tmux("display -p -t t '#{alternate_on} #{cursor_flag}'");
    while (!m.empty() && m.back() == '\n') m.pop_back();
    return m;
  }
  // The terminal modes of the pane as stty shows them.
  std::string Stty() { return Shell("stty -a -F " + Quote(PaneTty()) + " 2>&1"); }
  std::string PaneTty() {
    std::string tty = Tmux("display -p -t t '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }
  void Resize(int columns, int rows) {
    Tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // Every byte the pane's programs wrote to the terminal so far.
  std::string Raw() { return ReadFile(RawFile()); }

 private:
  std::string Go() const { return dir_ + "/session.go"; }
  std::string RawFile() const { return dir_ + "/session.raw"; }

  std::string dir_;
};

// An interactive bash, zsh or fish on a server of its own, in dir (also its
// HOME), with the shell function loaded by the README's one line and the
// prompt "$ "; env holds the only variables besides HOME, PATH and TERM.
class ShellTerminal : public TmuxServer {
 public:
  ShellTerminal(const std::string& prefix, const std::string& shell, const std::string& dir,
                const std::map<std::string, std::string>& env)
      : TmuxServer(prefix) {
    const std::string share = std::string(KYP_SOURCE_DIR) + "/share/kyp/";
    std::string vars = "HOME=" + Quote(dir) + " PATH=/usr/bin:/bin TERM=xterm-256color";
    for (const auto& [name, value] : env) vars += " " + name + "=" + Quote(value);
    std::string command;
    if (shell == "bash") {
      WriteFile(dir + "/bashrc", "PS1='$ '\n. " + Quote(share + "kyp.sh") + "\n");
      command = "bash --noprofile --rcfile " + Quote(dir + "/bashrc") + " -i";
    } else if (shell == "zsh") {
      // The function loaded before compinit, as a .zshrc may well do it.
      WriteFile(dir + "/.zshrc", "PS1='$ '\n. " + Quote(share + "kyp.sh") +
                                     "\nautoload -Uz compinit && compinit -u -D\n");
      command = "zsh -i";
      vars += " ZDOTDIR=" + Quote(dir);
    } else {
      WriteFile(dir + "/config.fish", "function fish_prompt; echo -n '$ '; end\n"
                                      "source " + Quote(share + "kyp.fish") + "\n");
      command = "fish --no-config -C " + Quote("source " + Quote(dir + "/config.fish"));
    }
    Tmux("new-session -d -x 120 -y 30 -s t -c " + Quote(dir) + " " + Quote("env -i " + vars + " " + command));
  }
  // The process id of the shell's child named name; 0 when there is none.
  int ChildNamed(const std::string& name) {
    const std::string shell = Tmux("display -p -t t '#{pane_pid}'");
    const std::string pid =
        Shell("ps -o pid=,comm= --ppid " + std::to_string(std::atoi(shell.c_str())) + " | awk " +
              Quote("$2 == \"" + name + "\" { print $1 }"));
    return std::atoi(pid.c_str());
  }
};

}  // namespace kyptest
