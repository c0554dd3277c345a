#include "kyp-cfg/kyp_executable.h"

#include "platform/dos.h"

namespace kypcfg {
namespace {

// The platform may answer with a host path ("/usr/bin/kyp") or a DOS one;
// the menu and the messages always show the DOS form.
std::string AbsoluteDosPath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return dos::DosPathOf(path);
  return dos::FullPath(path);
}

}  // namespace

std::string FindKypExecutable() {
  std::string named = dos::GetEnvironment("KYP_EXE");
  if (!named.empty()) return AbsoluteDosPath(named);
  std::string hit = dos::FindProgram("KYP.EXE");
  if (hit.empty()) return {};
  return AbsoluteDosPath(hit);
}

}  // namespace kypcfg
