#include "kyp/base/change_directory.h"

#include "kyp/base/letter_case.h"
#include "platform/dos.h"

namespace kyp {

bool ChangeDriveAndDirectory(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = LowerLetter(path[0]);
    if (letter < 'a' || letter > 'z') return false;
    const int drive = letter - 'a';
    dos::SelectDisk(drive);
    // Selecting a drive that does not exist leaves the old one current.
    if (dos::GetCurrentDrive() != drive) return false;
  }
  return dos::ChangeDirectory(path) == dos::kOk;
}

}  // namespace kyp
