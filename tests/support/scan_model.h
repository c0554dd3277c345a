// What a scan of a host tree records, worked out apart from the scan: the
// tree walked with std::filesystem, each level sorted by DOS name, and the
// KYP_SKIP names matched as regular expressions.
#pragma once

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace kyptest {

struct ScanModel {
  std::string skip;    // a KYP_SKIP value
  bool quick = false;  // a quick scan: names without a dot only
};

inline std::string LowerAscii(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// One KYP_SKIP name as a regular expression over lower-case names.
inline std::regex SkipRegex(const std::string& name) {
  if (name == "*" || name == "*.*") return std::regex(".*");
  if (name == "*.") return std::regex("[^.]*");
  std::string re;
  for (char c : name) {
    if (c == '*') re += ".*";
    else if (c == '?') re += ".";
    else if (std::string("\\^$.|+()[]{}").find(c) != std::string::npos) re += std::string("\\") + c;
    else re += c;
  }
  return std::regex(re);
}

inline std::vector<std::regex> SkipRegexes(const std::string& value) {
  std::vector<std::regex> out;
  std::string part;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] != ';') {
      part += value[i];
      continue;
    }
    part.erase(0, part.find_first_not_of(" \t") == std::string::npos ? part.size() : part.find_first_not_of(" \t"));
    part.erase(part.find_last_not_of(" \t") + 1);
    if (!part.empty()) out.push_back(SkipRegex(LowerAscii(part)));
    part.clear();
  }
  return out;
}

// Paths in record order: dosRoot ("c:") first, then pre-order.
inline void ModelWalk(const std::filesystem::path& host, const std::string& dos,
                      const std::vector<std::regex>& skip, bool quick, std::vector<std::string>& out) {
  std::vector<std::pair<std::string, std::string>> children;  // DOS name, host name
  for (const auto& e : std::filesystem::directory_iterator(host)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' || !e.is_directory() || e.is_symlink()) continue;
    const std::string dosName = DosNameOf(name);
    if (quick && dosName.find('.') != std::string::npos) continue;
    children.emplace_back(dosName, name);
  }
  std::sort(children.begin(), children.end());
  for (const auto& [dosName, hostName] : children) {
    const std::string path = dos + "\\" + dosName;
    out.push_back(path);
    bool skipped = false;
    for (const auto& re : skip)
      skipped = skipped || std::regex_match(dosName, re) || std::regex_match(LowerAscii(hostName), re);
    if (!skipped) ModelWalk(host / hostName, path, skip, quick, out);
  }
}

inline std::vector<std::string> ModelScan(const std::string& hostRoot, const std::string& dosRoot,
                                          const ScanModel& m) {
  std::vector<std::string> out{dosRoot};
  ModelWalk(hostRoot, dosRoot, SkipRegexes(m.skip), m.quick, out);
  return out;
}

// A random tree under root from names that real homes are full of.
inline void GrowTree(const std::string& root, unsigned seed, int depth = 4) {
  static const std::vector<std::string> pool = {
      "node_modules", "Target", "build", "src", "lib", "pkg.egg-info", "mypackage.egg-info",
      "__pycache__", "docs", "a.b", "Makefile.d", "x", "longer-than-twelve", "Bin"};
  std::mt19937 rng(seed);
  std::vector<std::pair<std::string, int>> todo{{root, 0}};
  while (!todo.empty()) {
    auto [dir, level] = todo.back();
    todo.pop_back();
    if (level == depth) continue;
    std::vector<std::string> names = pool;
    std::shuffle(names.begin(), names.end(), rng);
    const size_t count = level == 0 ? 6 : rng() % 4;
    for (size_t i = 0; i < count; ++i) {
      std::filesystem::create_directories(dir + "/" + names[i]);
      todo.emplace_back(dir + "/" + names[i], level + 1);
    }
  }
}

}  // namespace kyptest
