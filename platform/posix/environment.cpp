/*
 * Gives views straight into the environment's own memory, copying nothing; a missing environ
 * yields an empty span, and the terminating null is not counted.
 */
#include "platform/posix/environment.h"

#include <cstdlib>

extern char** environ;

namespace dos::host {

std::optional<std::string_view> EnvironmentVariable(const char* name) {
  if (const char* value = std::getenv(name)) return std::string_view(value);
  return std::nullopt;
}

std::span<const char* const> EnvironmentEntries() {
  if (!environ) return {};
  size_t count = 0;
  while (environ[count]) ++count;
  return {environ, count};
}

}  // namespace dos::host
