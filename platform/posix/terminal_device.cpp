// /dev/tty.  Its modes and the end of the pop-up screen are kept in the
// TerminalRestore that the signal handlers read.
#include "platform/posix/terminal_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/posix/terminal_signals.h"
#include "platform/posix/terminfo.h"
#include "platform/posix/write_all.h"

namespace dos::host {
namespace {

// The one record shared with the signal handlers; a Tty writes its state here rather than in its
// own fields.
TerminalRestore& restore = Restore();

// Does nothing unless raw mode is on, so the destructor, LeaveRawMode and the exit hook may all
// call it. TCSAFLUSH discards unread input, so leftover keys don't reach the shell.
void LeaveRaw() {
  if (restore.raw) {
    restore.raw = 0;
    tcsetattr(restore.fd, TCSAFLUSH, &restore.cooked);
  }
}

void RestoreAtExit() { LeaveRaw(); }

// Without ICRNL Enter arrives as CR, without IXON Ctrl-S and Ctrl-Q arrive as keys, and without
// ISIG Ctrl-C is a byte. c_oflag is left alone, which keeps output processing. VMIN 1 and VTIME 0
// let read return with the first byte; the timeout belongs to WaitForInput.
termios RawModes(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                        IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

class Tty : public TerminalDevice {
 public:
  Tty(int fd, TerminalCapabilities caps) : fd_(fd), caps_(std::move(caps)) {}
  ~Tty() override {
    // A Tty that never took over the signals leaves the shared record alone. LeaveRaw works
    // through restore.fd, so it must run before that is reset and the descriptor closed.
    if (handlingSignals_) {
      LeaveRaw();
      restore.alternate = 0;
      if (restore.fd == fd_) restore.fd = -1;
    }
    close(fd_);
  }

  const TerminalCapabilities& Capabilities() const override { return caps_; }

  TerminalSize Size() const override {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_row, ws.ws_col};
  }

  void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }

  void HandleSignals(std::string_view popupEnd) override {
    // An ending longer than the 160 bytes of leave is cut: of 200 bytes the first 160 are kept.
    const size_t n = std::min(popupEnd.size(), sizeof restore.leave);
    std::copy_n(popupEnd.data(), n, restore.leave);
    restore.leaveLength = static_cast<std::sig_atomic_t>(n);
    restore.fd = fd_;
    handlingSignals_ = true;
    InstallHandlers();
  }

  void MarkPopupScreen(bool shown) override { restore.alternate = shown ? 1 : 0; }

  std::string_view PopupEnd() const override {
    return {restore.leave, static_cast<size_t>(restore.leaveLength)};
  }

  // HandleSignals must come first, because LeaveRaw uses the descriptor it stores. A second call
  // returns at once; otherwise the raw modes would be saved as the cooked ones.
  void EnterRawMode() override {
    if (restore.raw) return;
    termios cooked{};
    if (tcgetattr(fd_, &cooked) != 0) return;
    static bool atExit = false;
    if (!atExit) {
      atExit = true;
      std::atexit(RestoreAtExit);
    }
    // Saved before raw is set, so a handler that sees the flag finds valid modes.
    restore.cooked = cooked;
    const termios raw = RawModes(cooked);
    if (tcsetattr(fd_, TCSANOW, &raw) == 0) restore.raw = 1;
  }

  void LeaveRawMode() override { LeaveRaw(); }

  // The host:: prefix reaches the free function; without it this method would call itself. The raw
  // flag survives the stop and so tells whether raw mode is to be taken again.
  bool TakeContinued() override {
    if (!host::TakeContinued()) return false;
    if (restore.raw) {
      const termios raw = RawModes(restore.cooked);
      tcsetattr(fd_, TCSANOW, &raw);
    }
    return true;
  }

  // Sets count only for kBytes. The buffer must not be empty, since a read of 0 bytes counts as
  // the end of input.
  TerminalInput Read(int timeoutMs, std::span<char> buffer, size_t& count) override {
    for (;;) {
      const int ready = WaitForInput(fd_, timeoutMs);
      if (ready < 0 && errno == EINTR) {
        TakeResized();  // the caller takes the new size itself
        return TerminalInput::kSignal;
      }
      if (ready == 0) return TerminalInput::kNone;
      if (ready < 0) return TerminalInput::kEnd;
      const ssize_t n = read(fd_, buffer.data(), buffer.size());
      // Goes back to waiting, with the full timeout again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return TerminalInput::kEnd;
      count = static_cast<size_t>(n);
      return TerminalInput::kBytes;
    }
  }

 private:
  int fd_;
  TerminalCapabilities caps_;
  bool handlingSignals_ = false;
};

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::Open() {
  // O_CLOEXEC keeps the descriptor from programs started later.
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  TerminalCapabilities caps = LoadTerminalCapabilities(fd);
  return std::make_unique<Tty>(fd, std::move(caps));
}

}  // namespace dos::host
