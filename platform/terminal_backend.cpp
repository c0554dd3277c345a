// The terminal back end: /dev/tty, raw input while keys are read, the
// alternate screen for pop-ups.  Nothing touches the terminal before the
// program shows something or reads a key.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "platform/screen_encoder.h"
#include "platform/signals_internal.h"
#include "platform/posix/small_file.h"
#include "platform/terminfo.h"

namespace video {
namespace {

// The rest of an escape sequence arrives within this time; a lone Esc does not.
constexpr int kEscapeWaitMs = 50;

signals::TerminalRestore& restore = signals::Restore();

void LeaveRawMode() {
  if (restore.raw) {
    restore.raw = 0;
    tcsetattr(restore.fd, TCSAFLUSH, &restore.cooked);
  }
}

void RestoreAtExit() { LeaveRawMode(); }

// A failed write means the terminal is gone; there is nothing to show it on.
using dos::host::WriteAll;

class TerminalBackend : public Backend {
 public:
  TerminalBackend(int fd, TerminalCapabilities caps)
      : fd_(fd), caps_(std::move(caps)), encoder_(caps_.sixteenColours) {
    // What ends the pop-up screen, ready for a signal handler.
    const std::string leave = "\x1b[0m" + caps_.showCursor + caps_.leaveAlternate;
    const size_t n = std::min(leave.size(), sizeof restore.leave);
    std::copy_n(leave.data(), n, restore.leave);
    restore.leaveLength = static_cast<std::sig_atomic_t>(n);
    restore.fd = fd_;
    signals::InstallHandlers();
  }
  ~TerminalBackend() override {
    LeaveRawMode();
    restore.alternate = 0;
    if (restore.fd == fd_) restore.fd = -1;
    close(fd_);
  }

  int TerminalRows() override {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
    return 25;
  }

  int TerminalColumns() override {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
  }

  void Present(const std::vector<Cell>& cells, int rows, int cursorX, int cursorY,
               bool cursorVisible) override {
    Resume();
    winsize ws{};
    int termRows = rows, termCols = 80;
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      termRows = ws.ws_row;
      termCols = ws.ws_col;
    }
    WriteAll(fd_, encoder_.Present(cells, rows, termRows, termCols, cursorX, cursorY,
                                    cursorVisible));
  }

  void LineOutput(std::string_view bytes) override { WriteAll(fd_, bytes); }

  void EnterPopupScreen() override {
    Resume();
    WriteAll(fd_, Capabilities().enterAlternate);
    encoder_.Invalidate();
    inAlternate_ = true;
    restore.alternate = 1;
  }

  void LeavePopupScreen() override {
    // Keys are not read while the normal screen is back (an external program
    // may run there), so the terminal goes back to its own mode too.
    LeaveRawMode();
    restore.alternate = 0;
    inAlternate_ = false;
    WriteAll(fd_, std::string_view(restore.leave, static_cast<size_t>(restore.leaveLength)));
  }

  bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shiftFlags) override;
  bool HasTerminal() override { return true; }

 private:
  const TerminalCapabilities& Capabilities() const { return caps_; }
  void EnterRawMode();
  void Resume();

  int fd_;
  TerminalCapabilities caps_;
  ScreenEncoder encoder_;
  bool inAlternate_ = false;
  bool endOfInput_ = false;
  KeyDecoder decoder_;
};

termios RawModes(const termios& cooked) {
  termios raw = cooked;
  // Input only: output keeps the terminal's own processing so that message
  // lines written meanwhile still end as the user expects.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                        IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void TerminalBackend::EnterRawMode() {
  if (restore.raw) return;
  termios cooked{};
  if (tcgetattr(fd_, &cooked) != 0) return;
  static bool atExit = false;
  if (!atExit) {
    atExit = true;
    std::atexit(RestoreAtExit);
  }
  restore.cooked = cooked;
  const termios raw = RawModes(cooked);
  if (tcsetattr(fd_, TCSANOW, &raw) == 0) restore.raw = 1;
}

// After a stop the terminal was given back: its modes, the pop-up screen and
// every cell shown are taken again.
void TerminalBackend::Resume() {
  if (!signals::TakeContinued()) return;
  if (restore.raw) {
    const termios raw = RawModes(restore.cooked);
    tcsetattr(fd_, TCSANOW, &raw);
  }
  if (inAlternate_) {
    restore.alternate = 1;
    WriteAll(fd_, Capabilities().enterAlternate);
    encoder_.Invalidate();
  }
}

bool TerminalBackend::ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan,
                              uint8_t& shiftFlags) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  BiosKey key;
  auto deliver = [&] {
    ch = key.ch;
    scan = key.scan;
    shiftFlags = key.shift;
    return true;
  };
  if (decoder_.Next(key)) return deliver();
  if (endOfInput_) return false;
  EnterRawMode();
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now()).count();
      wait = static_cast<int>(left < 0 ? 0 : left);
    }
    // Bytes of an unfinished sequence get their short wait even when the
    // caller only asked whether a key is there.
    if (decoder_.Waiting() && (wait < 0 || wait < kEscapeWaitMs)) wait = kEscapeWaitMs;
    const int ready = signals::WaitForInput(fd_, wait);
    if (ready < 0 && errno == EINTR) {
      // The screen layer acts on the signal and shows the screen again.
      Resume();
      signals::TakeResized();
      ch = scan = shiftFlags = 0;
      return true;
    }
    if (ready == 0) {
      if (decoder_.Waiting()) {
        decoder_.Expire();
        if (decoder_.Next(key)) return deliver();
        continue;
      }
      ch = scan = shiftFlags = 0;
      return true;  // no key in time
    }
    char bytes[256];
    ssize_t n = -1;
    if (!endOfInput_ && ready > 0) n = read(fd_, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      endOfInput_ = true;
      decoder_.Expire();
      return decoder_.Next(key) ? deliver() : false;
    }
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)));
    if (decoder_.Next(key)) return deliver();
  }
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() {
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  // A terminal without cursor addressing (TERM=dumb) counts as none: not a
  // byte of a screen is sent to it.
  TerminalCapabilities caps = LoadTerminalCapabilities(fd);
  if (!caps.cursorAddressing) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<TerminalBackend>(fd, std::move(caps));
}

}  // namespace video
