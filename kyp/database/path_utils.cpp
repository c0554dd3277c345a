// What a drive letter stands for.
#include "kyp/database/path_utils.h"

#include "kyp/base/run_state.h"
#include "platform/dos.h"

namespace kyp {

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

DriveType DriveTypeCode(char letter) {
  const int index = DriveIndex(letter);
  // A character that is no letter names no drive.
  if (index < 0) return static_cast<DriveType>(dos::kInvalidDrive);
  // DOS counts drives from 1 for a, as 0 means the current drive. Only the low byte fits a
  // DriveType.
  return static_cast<DriveType>(dos::IoctlRemovable(index + 1) & 0xFF);
}

std::string TrueRoot(char letter) {
  // The blanks are the answer for a missing drive or a failed query; callers test the first
  // character.
  const std::string preset(7, ' ');
  if (!Answers(DriveTypeCode(letter))) return preset;
  std::string result = preset;
  std::string query{letter};
  query += ":\\.";
  if (!dos::TrueName(query, result)) result = preset;
  // The cut at the zero must precede the length test, or "C:\" with bytes behind it would not
  // shrink to "c:". A longer root such as "C:\work" keeps its directory.
  if (const size_t zero = result.find('\0'); zero != std::string::npos) result.resize(zero);
  if (result.size() == 3 && result[1] == ':') result.resize(2);
  LowerCase(result);
  return CutToCapacity(result, kPathCapacity);
}

bool DriveActive(char letter) {
  const int index = DriveIndex(letter);
  return index >= 0 && dos::DriveReady(index + 1);
}

}  // namespace kyp
