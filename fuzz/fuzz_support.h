// Shared by the fuzz targets: a failed check stops the fuzzer at once, and a
// fresh temporary directory serves as drive C:.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace kypfuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Maps c: to a new temporary directory, starts there and returns its path.
inline std::string StartOnTemporaryDrive() {
  dos::ThrowOnTerminate(true);  // each input's end is caught, not exited
  char tmpl[] = "/tmp/kyp-fuzz-XXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  const std::string root = tmpl;
  setenv("KYP_DRIVES", ("c=" + root).c_str(), 1);
  setenv("PWD", root.c_str(), 1);
  Check(chdir(root.c_str()) == 0);
  dos::InitializePlatform();
  return root;
}

}  // namespace kypfuzz
