// A run's exit code compared with the names KYP and KYP-CFG give it, so a
// test reads EXPECT_EQ(r.code, ExitCode::kNotFound).
#pragma once

#include <ostream>

#include "kyp-cfg/configurator.h"
#include "kyp/base/report.h"

namespace kyp {

constexpr bool operator==(int code, ExitCode name) { return code == static_cast<int>(name); }
inline std::ostream& operator<<(std::ostream& out, ExitCode code) { return out << static_cast<int>(code); }

}  // namespace kyp

namespace kypcfg {

constexpr bool operator==(int code, ExitCode name) { return code == static_cast<int>(name); }
inline std::ostream& operator<<(std::ostream& out, ExitCode code) { return out << static_cast<int>(code); }

}  // namespace kypcfg
