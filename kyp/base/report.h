// The single way out of KYP.
#pragma once

#include <cstdint>
#include <string_view>

namespace kyp {

// Prints the message (if any), returns to StartDir for codes of 1 and more,
// restores the text attribute and ends the program.
[[noreturn]] void ReportAndExit(uint8_t code, std::string_view message);

// A failure KYP does not test itself (a DOS error code, or 203 for memory):
// "KYP: error N" (then " " and what failed, when given) and exit code N at
// once, nothing restored.
[[noreturn]] void FailUnchecked(uint16_t error, std::string_view what = {});

}  // namespace kyp
