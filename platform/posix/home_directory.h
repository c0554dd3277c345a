// Home directories from /etc/passwd, read as a file: the name service
// (getpwuid) needs the shared NSS libraries of the C library the program was
// built with, which a static program cannot count on finding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dos::host {

// The home field of the entry of user (by name) in the text of a passwd file;
// nothing when there is no such entry or its home is empty.
std::optional<std::string> PasswdHomeOfName(std::string_view passwd, std::string_view user);
// The same by user id.
std::optional<std::string> PasswdHomeOfId(std::string_view passwd, unsigned long uid);

// HOME, else this user's entry in /etc/passwd, else "/".
std::string HomeDirectory();
// The home of user from /etc/passwd, as the shell expands "~user".
std::optional<std::string> UserHome(std::string_view user);

}  // namespace dos::host
