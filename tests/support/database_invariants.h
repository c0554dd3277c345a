// The rules every kyp.idx must keep, checked on the bytes of the file: the
// record chain, pre-order with sorted siblings, parents before children,
// and history entries that name directory records.  Used by every test that
// looks at a database written by the real program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kyptest {

// Byte order with a shorter name before a longer one that it begins.
inline bool NameBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

struct DatabaseView {
  std::string error;                 // empty when every rule holds
  std::vector<std::string> paths;    // full path of each directory, in file order
  std::vector<std::string> history;  // path of each history target, most recent first
};

inline DatabaseView InspectDatabase(const std::vector<unsigned char>& b) {
  DatabaseView view;
  auto fail = [&view](size_t at, const std::string& why) {
    view.error = "at offset " + std::to_string(at) + ": " + why;
    return view;
  };
  // A root alone is shown as c:\ .
  auto Shown = [](const std::string& path) { return path.size() == 2 ? path + "\\" : path; };
  const size_t used = b.size();
  if (used < 6 || b[0] != 0x01 || b[1] != 0xFF || b[2] != 0xFF || b[3] != 0x02)
    return fail(0, "file does not start with a drive root record");
  if (used > 65505) return fail(0, "file longer than the record buffer");

  std::map<size_t, std::string> pathOf;        // directory record -> path
  std::map<size_t, size_t> nameEnd;            // NamePos + L of a record
  std::map<size_t, std::string> lastChild;     // parent -> greatest child name so far
  std::vector<size_t> open;                    // ancestors of the next record
  std::set<std::string> roots;
  std::set<size_t> targets;
  bool inHistory = false;
  size_t p = 0;
  while (p < used) {
    if (p + 4 > used) return fail(p, "record header runs past the end");
    const size_t length = b[p + 3];
    if (p + 4 + length > used) return fail(p, "record runs past the end");
    const uint16_t link = static_cast<uint16_t>(b[p + 1] | (b[p + 2] << 8));
    const std::string name(b.begin() + static_cast<long>(p) + 4,
                           b.begin() + static_cast<long>(p + 4 + length));
    if (b[p] == 0) {
      inHistory = true;
      if (length != 1) return fail(p, "history record with a drive tag of length " +
                                          std::to_string(length));
      if (name[0] < 'a' || name[0] > 'z') return fail(p, "history drive tag is not a letter");
      if (!pathOf.count(link))
        return fail(p, "history target " + std::to_string(link) + " is not a directory record");
      if (!targets.insert(link).second) return fail(p, "two history entries name one directory");
      view.history.push_back(Shown(pathOf[link]));
    } else {
      if (inHistory) return fail(p, "directory record behind the history");
      if (length < 1 || length > 12) return fail(p, "name length " + std::to_string(length));
      for (unsigned char c : name) {
        if (c == '\\') return fail(p, "name holds a backslash");
        if (c >= 'A' && c <= 'Z') return fail(p, "name is not in lower case");
      }
      std::string path;
      if (link == 0xFFFF) {
        if (b[p] != 1 || length != 2 || name[1] != ':' || name[0] < 'a' || name[0] > 'z')
          return fail(p, "malformed drive root '" + name + "'");
        if (!roots.insert(name).second) return fail(p, "drive " + name + " has two blocks");
        open.assign(1, p);
        path = name;
      } else {
        if (link >= p) return fail(p, "parent " + std::to_string(link) + " does not come first");
        if (!pathOf.count(link))
          return fail(p, "parent " + std::to_string(link) + " is not a directory record");
        while (!open.empty() && open.back() != link) open.pop_back();
        if (open.empty()) return fail(p, "record outside its parent's subtree (not pre-order)");
        if (b[p] != nameEnd[link] + 1) return fail(p, "NamePos does not follow the parent's name");
        auto [it, fresh] = lastChild.emplace(link, name);
        if (!fresh) {
          if (!NameBefore(it->second, name))
            return fail(p, "siblings out of order: '" + it->second + "' before '" + name + "'");
          it->second = name;
        }
        open.push_back(p);
        path = pathOf[link] + "\\" + name;
      }
      pathOf[p] = path;
      nameEnd[p] = b[p] + length;
      view.paths.push_back(Shown(path));
    }
    p += 4 + length;
  }
  return view;
}

// Empty when the file keeps every rule, else the first broken one.
inline std::string CheckDatabase(const std::vector<unsigned char>& bytes) {
  return InspectDatabase(bytes).error;
}

}  // namespace kyptest
