// The host's environment variables, as the host spells their names.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace dos::host {

// The value of the variable of exactly this name; nothing when it is unset
// (an empty value is a value).  Valid until the environment changes.
std::optional<std::string_view> EnvironmentVariable(const char* name);

// Every entry "NAME=value" in the host's order, valid until the environment
// changes.
std::span<const char* const> EnvironmentEntries();

}  // namespace dos::host
