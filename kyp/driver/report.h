// The single way out of KYP.
#pragma once

#include <cstdint>
#include <string_view>

namespace kyp {

[[noreturn]] void ReportAndExit(uint8_t code, std::string_view message);

}  // namespace kyp
