/*
 * Parses KYP_SKIP into lower-case patterns, keeps them in run for later calls, and matches
 * directory names against them.
 */
#include "kyp/scanning/skip_names.h"

#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "platform/dos.h"

namespace kyp {

std::vector<std::string> ParseSkipNames(std::string_view value) {
  std::vector<std::string> names;
  // i may equal the size, so "a;" yields "a" and a last empty part, which is dropped.
  for (size_t i = 0; i <= value.size();) {
    size_t j = value.find(';', i);
    if (j == std::string_view::npos) j = value.size();
    std::string_view part = value.substr(i, j - i);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (!part.empty()) names.push_back(Lower(part));
    i = j + 1;
  }
  return names;
}

bool MatchesSkipName(std::span<const std::string> patterns, std::string_view name) {
  for (const auto& p : patterns)
    if (dos::MatchesPattern(p, name)) return true;
  return false;
}

const std::vector<std::string>& SkipNames() {
  // The flag marks the value as read even when no names result; a later change of KYP_SKIP is not
  // seen while it is set.
  if (!run.SkipNamesRead) {
    run.SkipNamesRead = true;
    run.SkipNames = ParseSkipNames(dos::GetEnvironment("KYP_SKIP"));
  }
  return run.SkipNames;
}

}  // namespace kyp
