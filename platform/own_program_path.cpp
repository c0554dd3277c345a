/*
 * Translates the host's path of the running program into DOS form; empty stays empty.
 */
#include <string>

#include "platform/dos.h"
#include "platform/posix/own_program.h"

namespace dos {

std::string OwnProgramPath() {
  const std::string self = host::OwnProgramHostPath();
  if (self.empty()) return {};
  return DosPathOf(self);
}

}  // namespace dos
