// The terminal back end: the cells encoded for the user's terminal, keys
// decoded from its bytes (raw input while keys are read), the alternate
// screen for pop-ups.  Nothing touches the terminal before the program shows
// something or reads a key.
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/key_decoder.h"
#include "platform/posix/terminal_device.h"
#include "platform/screen.h"
#include "platform/screen_encoder.h"

namespace video {
namespace {

using dos::host::TerminalDevice;
using dos::host::TerminalInput;

// The rest of an escape sequence arrives within this time; a lone Esc does not.
constexpr int kEscapeWaitMs = 50;

class TerminalBackend : public Backend {
 public:
  explicit TerminalBackend(std::unique_ptr<TerminalDevice> device)
      : device_(std::move(device)), encoder_(Capabilities().sixteenColours) {
    const auto& caps = Capabilities();
    device_->HandleSignals("\x1b[0m" + caps.showCursor + caps.leaveAlternate);
  }

  int TerminalRows() override {
    const int rows = device_->Size().rows;
    return rows > 0 ? rows : 25;
  }

  int TerminalColumns() override {
    const int columns = device_->Size().columns;
    return columns > 0 ? columns : 80;
  }

  void Present(const std::vector<Cell>& cells, int rows, int cursorX, int cursorY,
               bool cursorVisible) override {
    Resume();
    const auto size = device_->Size();
    int termRows = rows, termCols = 80;
    if (size.rows > 0 && size.columns > 0) {
      termRows = size.rows;
      termCols = size.columns;
    }
    device_->Write(encoder_.Present(cells, rows, termRows, termCols, cursorX, cursorY,
                                    cursorVisible));
  }

  void LineOutput(std::string_view bytes) override { device_->Write(bytes); }

  void EnterPopupScreen() override {
    Resume();
    device_->Write(Capabilities().enterAlternate);
    encoder_.Invalidate();
    inAlternate_ = true;
    device_->MarkPopupScreen(true);
  }

  void LeavePopupScreen() override {
    // Keys are not read while the normal screen is back (an external program
    // may run there), so the terminal goes back to its own mode too.
    device_->LeaveRawMode();
    device_->MarkPopupScreen(false);
    inAlternate_ = false;
    device_->Write(device_->PopupEnd());
  }

  bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shiftFlags) override;
  bool HasTerminal() override { return true; }

 private:
  const dos::host::TerminalCapabilities& Capabilities() const { return device_->Capabilities(); }
  void Resume();

  std::unique_ptr<TerminalDevice> device_;
  ScreenEncoder encoder_;
  bool inAlternate_ = false;
  bool endOfInput_ = false;
  KeyDecoder decoder_;
};

// After a stop the terminal was given back: its modes, the pop-up screen and
// every cell shown are taken again.
void TerminalBackend::Resume() {
  if (!device_->TakeContinued()) return;
  if (inAlternate_) {
    device_->MarkPopupScreen(true);
    device_->Write(Capabilities().enterAlternate);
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
  device_->EnterRawMode();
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
    char bytes[256];
    size_t count = 0;
    switch (device_->Read(wait, bytes, count)) {
      case TerminalInput::kSignal:
        // The screen layer acts on the signal and shows the screen again.
        Resume();
        ch = scan = shiftFlags = 0;
        return true;
      case TerminalInput::kNone:
        if (decoder_.Waiting()) {
          decoder_.Expire();
          if (decoder_.Next(key)) return deliver();
          continue;
        }
        ch = scan = shiftFlags = 0;
        return true;  // no key in time
      case TerminalInput::kEnd:
        endOfInput_ = true;
        decoder_.Expire();
        return decoder_.Next(key) ? deliver() : false;
      case TerminalInput::kBytes:
        decoder_.Feed(std::string_view(bytes, count));
        if (decoder_.Next(key)) return deliver();
        continue;
    }
  }
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() {
  auto device = TerminalDevice::Open();
  if (!device) return nullptr;
  // A terminal without cursor addressing (TERM=dumb) counts as none: not a
  // byte of a screen is sent to it.
  if (!device->Capabilities().cursorAddressing) return nullptr;
  return std::make_unique<TerminalBackend>(std::move(device));
}

}  // namespace video
