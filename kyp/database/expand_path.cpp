// A typed path made into the absolute lower-case form the database stores.
#include <string>

#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "kyp/database/own_files.h"
#include "kyp/database/path_utils.h"
#include "platform/dos.h"

namespace kyp {

namespace {

// Every dot beyond two climbs one more level: "..." is "..\..".
void SpellOutDots(std::string& s) {
  for (size_t p = s.find("..."); p != std::string::npos; p = s.find("...")) {
    s = s.substr(0, p + 2) + "\\." + s.substr(p + 2);
  }
}

void UseTrueRoot(std::string& path) {
  if (path.empty()) return;
  // A path into the root of a drive with a file of its own is that drive's.
  if (std::string whole; dos::TrueName(path, whole) && whole.size() >= 2 && whole[1] == ':' &&
                         LowerLetter(whole[0]) != path[0] && IsOwnDrive(LowerLetter(whole[0]))) {
    path = Lower(whole);
    return;
  }
  const char own = path[0];
  const std::string root = TrueRoot(own);
  if (!root.empty() && root[0] != ' ' && root[0] != own && root[0] != '\\')
    path = root + path.substr(path.size() < 2 ? path.size() : 2);
  if (!root.empty() && root[0] == '\\') {
    if (int i = DriveIndex(own); i >= 0) run.DriveIdentityTable[i] = CutToCapacity(root, kDriveIdentityCapacity);
  } else if (int i = DriveIndex(path[0]); i >= 0) {
    run.DriveIdentityTable[i] = " ";
  }
}

}  // namespace

// Never cut: a path cut short names another directory.  One too long for
// DOS is refused where it is used.
std::string ExpandPath(std::string_view typed) {
  std::string path(typed);
  SpellOutDots(path);
  if (path.size() == 2 && path[1] == ':') {
    path += '*';  // a bare drive asks for the drive, not its directory
  } else {
    path = dos::FullPath(path);
  }
  LowerCase(path);
  return path;
}

std::string ExpandPathWithTrueNames(std::string_view typed) {
  std::string path = ExpandPath(typed);
  UseTrueRoot(path);
  return path;
}

}  // namespace kyp
