/*
 * Starts from the default capabilities and overwrites those for which terminfo has a usable value.
 */
#include "platform/posix/terminfo.h"

#include <curses.h>
#include <term.h>

namespace dos::host {
namespace {

void Take(const char* name, std::string& into) {
  const char* value = tigetstr(name);
  // tigetstr gives -1 for a name that is no string capability and null for an absent one.
  if (value != nullptr && value != reinterpret_cast<const char*>(-1) && *value) into = value;
}

}  // namespace

TerminalCapabilities LoadTerminalCapabilities(int fd) {
  TerminalCapabilities caps;
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return caps;
  Take("smcup", caps.enterAlternate);
  Take("rmcup", caps.leaveAlternate);
  Take("cnorm", caps.showCursor);
  std::string cup;
  Take("cup", cup);
  caps.cursorAddressing = !cup.empty();
  const int colours = tigetnum("colors");
  // Zero or a negative answer keeps the default; 8 gives false, 256 true.
  if (colours > 0) caps.sixteenColours = colours >= 16;
  return caps;
}

}  // namespace dos::host
