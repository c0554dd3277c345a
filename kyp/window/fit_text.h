// Texts longer than the row that shows them: what gives way first, so that
// the end of a path, its name, stays in view.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kyp {

// Columns of the list window a line may use: one less than its width, so the
// console facility never wraps a line or scrolls the list.
inline constexpr size_t kLineColumns = 68;

// The path shown on a row of the list window after `others` characters of
// prompt, field and answer.
std::string RowPath(std::string_view path, size_t others);

// The path cut in its middle at a separator, "c:\...\deeper\name" (a drive
// in front stays), to fit room; unchanged when it fits.
std::string FitPath(std::string_view path, size_t room);

// A rendered list line: the tree graphics in front give way first (what
// stands before the connector, then the connector's length), then the path
// as FitPath cuts it.
std::string FitTreeLine(std::string_view line, size_t room);

}  // namespace kyp
