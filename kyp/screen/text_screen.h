// The layer between the pop-ups and the PC text screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace kyp {

bool DesqviewPresent();
// Allocates ScreenImage and sets ScreenRows from the BIOS values.
void InitScreen();
// ScreenRows as the BIOS values give it: rows-minus-one + 1 when the regen
// buffer holds them, else 25.
int ScreenRowsFromBios();
void WriteCells(std::string_view text, int column, int row, uint8_t attr);
void CopyScreenRect(bool save, int firstRow, int lastRow, int firstColumn, int columnCount);
void UseWindowColours();
void UseBarColours();
void ClosePopup();

}  // namespace kyp
