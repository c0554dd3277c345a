// A real terminal for a script: a tmux server of its own with one pane of a
// chosen size, what the pane shows, its modes and the raw bytes written to it.
#pragma once

#include <unistd.h>

#include <chrono>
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

class TmuxSession {
 public:
  // Runs `script` with bash in `dir` once the recording of the pane's output
  // has started; env holds the only variables besides HOME and PATH.
  TmuxSession(const std::string& dir, int columns, int rows, const std::string& script,
              const std::map<std::string, std::string>& env)
      : dir_(dir), socket_("kyp-tty-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)) {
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
  ~TmuxSession() { Tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string Tmux(const std::string& args) {
    return Shell("tmux -L " + socket_ + " " + args + " 2>&1");
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t t " + keys); }
  // The pane's rows, a row that wrapped joined again.
  std::string Screen() { return Tmux("capture-pane -p -J -t t"); }
  bool WaitFor(const std::string& text, int ms = 5000) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, ms);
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

  static inline int counter_ = 0;
  std::string dir_;
  std::string socket_;
};

}  // namespace kyptest
