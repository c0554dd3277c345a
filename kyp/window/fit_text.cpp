#include "kyp/window/fit_text.h"

#include <algorithm>
#include <cstdint>

namespace kyp {

namespace {

constexpr std::string_view kGap = "...";
constexpr uint8_t kCornerUp = 0xC0;    // └
constexpr uint8_t kTee = 0xC3;         // ├
constexpr uint8_t kHorizontal = 0xC4;  // ─
constexpr uint8_t kVertical = 0xB3;    // │

bool IsTreeCell(char c) {
  const auto u = static_cast<uint8_t>(c);
  return u == ' ' || u == kVertical || u == kTee || u == kCornerUp || u == kHorizontal;
}

}  // namespace

std::string FitPath(std::string_view path, size_t room) {
  if (path.size() <= room) return std::string(path);
  const size_t head = path.size() >= 3 && path[1] == ':' && path[2] == '\\' ? 3 : 0;
  if (room < head + kGap.size() + 1) return std::string(path.substr(path.size() - room));
  // The longest tail that fits and starts at a separator, so that no name
  // is cut (unless the last one alone is too long).
  size_t from = path.size() - (room - head - kGap.size());
  if (const size_t slash = path.find('\\', from); slash != std::string_view::npos) from = slash;
  std::string out(path.substr(0, head));
  out += kGap;
  out += path.substr(from);
  return out;
}

std::string RowPath(std::string_view path, size_t others) {
  return FitPath(path, others < kLineColumns ? kLineColumns - others : 0);
}

std::string FitTreeLine(std::string_view line, size_t room) {
  if (line.size() <= room) return std::string(line);
  size_t treeEnd = 0;
  while (treeEnd < line.size() && IsTreeCell(line[treeEnd])) ++treeEnd;
  std::string tree(line.substr(0, treeEnd));
  const std::string_view path = line.substr(treeEnd);
  // What stands before the connector's corner goes first.
  const size_t corner = tree.find_last_of(std::string{static_cast<char>(kTee), static_cast<char>(kCornerUp)});
  size_t over = line.size() - room;
  const size_t before = corner == std::string::npos ? tree.size() : corner;
  const size_t dropped = std::min(over, before);
  tree.erase(0, dropped);
  over -= dropped;
  // Then the connector's run of dashes, down to one.
  if (over > 0 && corner != std::string::npos) {
    size_t dashes = 0;
    while (1 + dashes < tree.size() && static_cast<uint8_t>(tree[1 + dashes]) == kHorizontal) ++dashes;
    const size_t cut = std::min(over, dashes > 0 ? dashes - 1 : 0);
    tree.erase(1, cut);
    over -= cut;
  }
  if (over == 0) return tree + std::string(path);
  // A connector that leaves no room for the path goes as well.
  if (room < tree.size() + kGap.size() + 1) return FitPath(path, room);
  return tree + FitPath(path, room - tree.size());
}

}  // namespace kyp
