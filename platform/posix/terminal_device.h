// The user's terminal as the host gives it: its capabilities and size, raw
// input, bytes in and out, and what a signal needs to give it back.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/posix/terminal_capabilities.h"

namespace dos::host {

// Rows and columns; 0 where the host does not say.
struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

enum class TerminalInput {
  kBytes,
  kNone,    // nothing came in time
  kSignal,  // an interrupt, a stop and continue or a new size ended the wait
  kEnd,     // no input can come any more
};

class TerminalDevice {
 public:
  // The controlling terminal; nullptr when the process has none.  Opening
  // it changes nothing on it.
  static std::unique_ptr<TerminalDevice> Open();
  virtual ~TerminalDevice() = default;

  virtual const TerminalCapabilities& Capabilities() const = 0;
  virtual TerminalSize Size() const = 0;
  // A failed write means the terminal is gone; there is nothing to show it on.
  virtual void Write(std::string_view bytes) = 0;

  // From now on the signals that end or stop the program give this terminal
  // back first: its own modes, and popupEnd (cut to what a handler can hold,
  // see PopupEnd) while MarkPopupScreen says the pop-up screen is shown.
  virtual void HandleSignals(std::string_view popupEnd) = 0;
  virtual void MarkPopupScreen(bool shown) = 0;
  virtual std::string_view PopupEnd() const = 0;

  // Input key by key without echo, and keys that raise no signal; output
  // keeps the terminal's own processing so that message lines written
  // meanwhile still end as the user expects.  Left at the program's exit.
  virtual void EnterRawMode() = 0;
  virtual void LeaveRawMode() = 0;
  // True once after the program was stopped and goes on; the stop gave the
  // terminal its own modes back, so raw mode is taken again here.
  virtual bool TakeContinued() = 0;

  // Bytes within timeoutMs (-1 waits for ever) into buffer, count of them
  // on kBytes.
  virtual TerminalInput Read(int timeoutMs, std::span<char> buffer, size_t& count) = 0;
};

}  // namespace dos::host
