// "/?": the usage screen.
#pragma once

namespace kyp {

[[noreturn]] void ShowUsage();

}  // namespace kyp
