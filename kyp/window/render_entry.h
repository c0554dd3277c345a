// One line of the selection window or of a printed tree.
#pragma once

#include <cstdint>
#include <string>

#include "kyp/database/dir_database.h"
#include "kyp/window/search_query.h"

namespace kyp {

// The database an item's offset is in: its own drive's file, or listed.
const DirDatabase& ItemDatabase(const DirDatabase& listed, uint16_t item);
// How a line is drawn: the tree's line graphics, the names in capitals.
struct EntryStyle {
  bool graphics = false;
  bool upperCase = false;
};
// The plain path, as the database names the directory.
inline constexpr EntryStyle kPlainPath{};

std::string RenderEntry(const DirDatabase& db, const SearchQuery& query, uint16_t offset, EntryStyle style,
                        uint16_t item);
// What RenderEntry gives without graphics outside HistoryMode and
// SubtreeMode, appended to out; LastPath is left as it is.
void AppendPlainPath(const DirDatabase& db, uint16_t offset, bool upperCase, std::string& out);
// The size of that text, with the same checks of the records, without
// making it.
size_t PlainPathSize(const DirDatabase& db, uint16_t offset);
std::string LetterPrefix(uint16_t item);
// Line forms of the list window.
void PageLine(const DirDatabase& db, const SearchQuery& query, uint16_t item, int row, bool letters);
void PlainLine(const DirDatabase& db, const SearchQuery& query, uint16_t item, int row, bool letters);
void HighlightedLine(const DirDatabase& db, const SearchQuery& query, uint16_t item, int row, bool letters);

}  // namespace kyp
