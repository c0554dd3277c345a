// KYP_SKIP: names of directories that a scan records but does not descend
// into ("node_modules;target;*.egg-info"), so that trees nobody jumps into do
// not fill the database.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kyp {

// The names of a KYP_SKIP value: separated by ";", blanks around each
// dropped, empty ones ignored, A-Z in lower case.
std::vector<std::string> ParseSkipNames(std::string_view value);

// name (lower case) matches one of the patterns: "?" is any one character,
// "*" any run of them, "*.*" and "*" every name, "*." a name without a dot.
bool MatchesSkipName(std::span<const std::string> patterns, std::string_view name);

// The patterns of this run, read from KYP_SKIP at first use; empty when it is
// unset, and then scans are as without it.
const std::vector<std::string>& SkipNames();

}  // namespace kyp
