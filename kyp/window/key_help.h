// F1 in the selection window.
#pragma once

#include <string>
#include <vector>

namespace kyp {

void ShowKeyHelp();
// The rows below the title, as the settings make them.
std::vector<std::string> KeyHelpRows();

}  // namespace kyp
