#include "kyp/dircmds/change_directory.h"

#include "platform/dos.h"

namespace kyp {

bool ChangeDriveAndDirectory(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return false;
    const int drive = letter - 'a';
    dos::SelectDisk(drive);
    // Selecting a drive that does not exist leaves the old one current.
    if (dos::GetCurrentDrive() != drive) return false;
  }
  return dos::ChangeDirectory(path) == dos::kOk;
}

}  // namespace kyp
