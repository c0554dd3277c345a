/*
 * Finds home directories by scanning the text of /etc/passwd. FindHome splits the text into lines
 * and fields, and the two lookups differ just in the field they compare: the name or the user id.
 * HomeDirectory prefers a non-empty HOME and falls back on the scan.
 */
#include "platform/posix/home_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/posix/small_file.h"

namespace dos::host {

namespace {

// Calls match(fields) for every line "name:password:uid:gid:gecos:home:shell"
// and returns the home of the first line it accepts.
template <typename Match>
std::optional<std::string> FindHome(std::string_view passwd, Match match) {
  size_t pos = 0;
  while (pos < passwd.size()) {
    size_t eol = passwd.find('\n', pos);
    // The last line may lack its newline; pos then ends one past the text, which stops the loop.
    if (eol == std::string_view::npos) eol = passwd.size();
    std::string_view line = passwd.substr(pos, eol - pos);
    pos = eol + 1;
    std::vector<std::string_view> f;
    for (size_t i = 0;;) {
      size_t j = line.find(':', i);
      f.push_back(line.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
      if (j == std::string_view::npos) break;
      i = j + 1;
    }
    if (f.size() < 7 || f[0].empty() || !match(f)) continue;
    // The first accepted line decides: an empty home ends the search, even if a later line would
    // match too.
    if (f[5].empty()) return std::nullopt;
    return std::string(f[5]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PasswdHomeOfName(std::string_view passwd, std::string_view user) {
  return FindHome(passwd, [&](const std::vector<std::string_view>& f) { return f[0] == user; });
}

std::optional<std::string> PasswdHomeOfId(std::string_view passwd, unsigned long uid) {
  // Ids are compared as text, so 1000 does not match a field "01000".
  const std::string wanted = std::to_string(uid);
  return FindHome(passwd, [&](const std::vector<std::string_view>& f) { return f[2] == wanted; });
}

std::string HomeDirectory() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (auto home = PasswdHomeOfId(ReadSmallFile("/etc/passwd"), getuid())) return *home;
  return "/";
}

std::optional<std::string> UserHome(std::string_view user) {
  return PasswdHomeOfName(ReadSmallFile("/etc/passwd"), user);
}

}  // namespace dos::host
