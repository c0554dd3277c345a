#include <unistd.h>

#include <string>

#include "platform/dos.h"

namespace dos {

std::string OwnProgramPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return DosPathOf(std::string(buf, static_cast<size_t>(n)));
}

}  // namespace dos
