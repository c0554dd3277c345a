#include "kyp/scanning/skip_names.h"

#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "platform/dos.h"

namespace kyp {

namespace {

bool Matches(std::string_view p, std::string_view n) {
  if (p == "*.*" || p == "*") return true;
  if (p == "*.") return n.find('.') == std::string_view::npos;
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

std::vector<std::string> ParseSkipNames(std::string_view value) {
  std::vector<std::string> names;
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
    if (Matches(p, name)) return true;
  return false;
}

const std::vector<std::string>& SkipNames() {
  if (!run.SkipNamesRead) {
    run.SkipNamesRead = true;
    run.SkipNames = ParseSkipNames(dos::GetEnvironment("KYP_SKIP"));
  }
  return run.SkipNames;
}

}  // namespace kyp
