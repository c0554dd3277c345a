// What the terminal database says about the terminal, with xterm's
// sequences where it says nothing.
#pragma once

#include <string>

namespace dos::host {

struct TerminalCapabilities {
  std::string enterAlternate = "\x1b[?1049h";
  std::string leaveAlternate = "\x1b[?1049l";
  std::string showCursor = "\x1b[?25h";
  bool sixteenColours = true;
  // A terminal that cannot move its cursor cannot show a pop-up.
  bool cursorAddressing = true;
};

}  // namespace dos::host
