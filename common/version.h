// The release both programs name in their title lines and --version.
#pragma once

#include <string_view>

namespace kyp {

inline constexpr std::string_view kVersion = "2.21";

}  // namespace kyp
