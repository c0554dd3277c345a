// F1 in the selection window.
#pragma once

namespace kyp {

void ShowKeyHelp();

}  // namespace kyp
