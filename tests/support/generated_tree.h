// A developer's machine in a few seconds: a deterministic directory tree of
// any size, below a few top folders, with short and long names (a long one
// gets an alias) and a deep chain.  Every short name is unique on the
// whole tree and no name begins another, so its name is a fragment that
// finds that one directory.  Header only: the benchmarks use it too.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kyptest {

struct GeneratedDir {
  std::string path;  // host path below the root, "src/a01x2/b01x3"
  std::string name;  // the last component as made on the host
  bool shortName;    // 1 to 12 characters: its own DOS name
};

struct GeneratedTree {
  std::vector<GeneratedDir> dirs;  // in creation order, parents first
};

// The n-th name: a prefix that begins no other prefix and a four-digit base
// 36 counter, every seventh name long ("...-implementation-notes").
inline std::string GeneratedName(size_t n) {
  static const char* const kPrefixes[] = {"a", "bin", "cfg", "doc", "env", "fix", "gen", "hub"};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string counter(4, '0');
  for (size_t k = 0, v = n; k < 4; ++k, v /= 36) counter[3 - k] = kDigits[v % 36];
  std::string name = kPrefixes[n % 8] + counter;
  if (n % 7 == 3) name = "module-" + name + "-implementation-notes";
  return name;
}

// About count directories: below each top folder (made first, also counted)
// a breadth-first tree with fanOut children a directory, and below the first
// top a chain of deep directories, whose DOS path stays within 255
// characters.  The roots of the tops are root/top.
inline GeneratedTree GrowGeneratedTree(const std::string& root, const std::vector<std::string>& tops,
                                       size_t count, size_t fanOut = 9, size_t deep = 24) {
  GeneratedTree tree;
  size_t n = 0;
  auto make = [&](const std::string& parent, std::string name) {
    const std::string path = parent.empty() ? name : parent + "/" + name;
    ::mkdir((root + "/" + path).c_str(), 0755);
    const bool shortName = name.size() <= 12;
    tree.dirs.push_back({path, std::move(name), shortName});
  };
  ::mkdir(root.c_str(), 0755);
  for (const auto& top : tops) make("", top);
  std::string chain = tops.empty() ? "" : tops.front();
  for (size_t d = 0; d < deep && !tops.empty(); ++d) {
    make(chain, GeneratedName(n++));
    chain = tree.dirs.back().path;
  }
  const size_t perTop = tops.empty() ? 0 : (count - tree.dirs.size()) / tops.size();
  for (const auto& top : tops) {
    // Parents in the order made: the queue is the part of dirs of this top.
    const size_t first = tree.dirs.size();
    for (size_t made = 0, parent = first; made < perTop; ++parent) {
      const std::string at = parent == first ? top : tree.dirs[parent - 1].path;
      for (size_t k = 0; k < fanOut && made < perTop; ++k, ++made) make(at, GeneratedName(n++));
      if (parent - first >= tree.dirs.size() - first) break;
    }
  }
  return tree;
}

}  // namespace kyptest
