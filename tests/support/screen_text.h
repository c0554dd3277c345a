// The cells of the headless screen read back.
// CellText, AttrAt and Snapshot count rows and columns from 0, as video
// memory holds them; RowText and AttrAtXY count from 1, as GotoXY does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace kyptest {

std::string CellText(int row, int column, int length);
// The same in cells taken earlier (a Snapshot, or a screen a test recorded).
std::string CellText(std::span<const video::Cell> cells, int row, int column, int length);
uint8_t AttrAt(int row, int column);
// Screen row y, blanks at the end dropped.
std::string RowText(int y);
uint8_t AttrAtXY(int x, int y);

std::vector<video::Cell> Snapshot();
bool SameCells(const std::vector<video::Cell>& a, const std::vector<video::Cell>& b);
// Every cell gets a character and attribute of its own, so a cell restored
// to the wrong place shows.
void FillPattern();

// CP437 text from readable pieces: the box characters by name.
inline const std::string kBar = "\xB3";        // │
inline const std::string kTee = "\xC3";        // ├
inline const std::string kCorner = "\xC0";     // └
inline const std::string kDash = "\xC4";       // ─
inline const std::string kDoubleBar = "\xBA";  // ║
inline std::string Dashes(size_t n) { return std::string(n, '\xC4'); }

}  // namespace kyptest
