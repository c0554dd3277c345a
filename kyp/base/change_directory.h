// Changing the current drive and directory in one step.
#pragma once

#include <string_view>

namespace kyp {

// Selects the drive of path (when it names one) and confirms the selection,
// then changes the directory.  True when both took effect.  When only the
// directory change fails, the new drive stays selected.
bool ChangeDriveAndDirectory(std::string_view path);

}  // namespace kyp
