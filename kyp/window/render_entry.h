// One line of the selection window or of a printed tree.
#pragma once

#include <cstdint>
#include <string>

#include "kyp/database/dir_database.h"

namespace kyp {

// The database an item's offset is in: its own drive's file, or listed.
const DirDatabase& ItemDatabase(const DirDatabase& listed, uint16_t item);
std::string RenderEntry(const DirDatabase& db, uint16_t offset, bool graphics, bool upperCase, uint16_t item);
std::string LetterPrefix(uint16_t item);
// Line forms of the list window.
void PageLine(const DirDatabase& db, uint16_t item, int row, bool letters);
void PlainLine(const DirDatabase& db, uint16_t item, int row, bool letters);
void HighlightedLine(const DirDatabase& db, uint16_t item, int row, bool letters);

}  // namespace kyp
