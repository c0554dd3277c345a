// The layer between the pop-ups and the PC text screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace kyp {

bool DesqviewPresent();
// Empties ScreenImage (CopyScreenRect makes it) and sets ScreenRows from the
// BIOS values.
void InitScreen();
// ScreenRows as the BIOS values give it: rows-minus-one + 1 when the regen
// buffer holds them, else 25.
int ScreenRowsFromBios();
// Every pop-up frame is 73 columns wide from screen column kFrameLeft
// (direct writes count from 0); what it opens over is saved and put back
// in kSavedColumns from there, two more than the frame.
inline constexpr int kFrameLeft = 4;
inline constexpr int kSavedColumns = 75;
// The columns inside a frame that its text takes, for a console window
// (which counts from 1): from one blank after the left border up to the
// right border.
inline constexpr int kFrameTextColumn = 7;
inline constexpr int kFrameTextLastColumn = 76;

void WriteCells(std::string_view text, int column, int row, uint8_t attr);
void CopyScreenRect(bool save, int firstRow, int lastRow, int firstColumn, int columnCount);
void UseWindowColours();
void UseBarColours();
void ClosePopup();

}  // namespace kyp
