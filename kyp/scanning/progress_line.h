// The one screen row on which the scans show what they are doing.
#pragma once

#include <string_view>

namespace kyp {

// Writes text from column on the cursor's row and clears the rest of the
// row.  The text is cut so that it never wraps onto the next row.
void ShowProgressText(int column, std::string_view text);

// Clears the cursor's row from column 1 and writes text there.
void StartProgressLine(std::string_view text);

}  // namespace kyp
