// The file through which the shell function learns the final directory.
#pragma once

#include <string>
#include <string_view>

namespace dos::host {

// Makes the file at path hold text (created when missing); empty when done,
// else what kept it from it (the system's words).
std::string WriteHandOffFile(const std::string& path, std::string_view text);

}  // namespace dos::host
