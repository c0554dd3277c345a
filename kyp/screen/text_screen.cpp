// Direct cell writes, screen rectangles saved at their own offsets, the two
// colour pairs of the pop-ups, and closing the selection window.
#include "kyp/screen/text_screen.h"

#include <algorithm>

#include "kyp/base/run_state.h"
#include "platform/screen.h"

namespace kyp {

namespace {

// Cells the video memory really has; writes outside it are dropped so that a
// screen smaller than the caller assumed can never be written past its end.
size_t VideoCells() {
  return static_cast<size_t>(video::RowsMinusOne() + 1) * static_cast<size_t>(video::Columns());
}

}  // namespace

bool DesqviewPresent() {
  // The host has no multitasker that shadows the screen.
  return false;
}

int ScreenRowsFromBios() {
  // The screen is as tall as the terminal, a short one too, so that a pop-up
  // is sized to what can be seen.
  const int rowsMinusOne = video::RowsMinusOne();
  if (video::Columns() * rowsMinusOne * 2 <= video::RegenSize()) return rowsMinusOne + 1;
  return 25;
}

void InitScreen() {
  // The image is made by the first rectangle saved: a run that opens no
  // pop-up never touches its pages.
  run.ScreenImage.clear();
  run.ScreenRows = ScreenRowsFromBios();
}

void WriteCells(std::string_view text, int column, int row, uint8_t attr) {
  if (text.size() > 80) text = text.substr(0, 80);
  if (column < 0 || row < 0) return;
  video::Cell* cells = video::VideoMemory();
  const size_t limit = VideoCells();
  const size_t first = static_cast<size_t>(row) * static_cast<size_t>(video::Columns()) +
                       static_cast<size_t>(column);
  for (size_t k = 0; k < text.size(); ++k) {
    const size_t at = first + k;
    if (at >= limit) break;
    cells[at].ch = static_cast<uint8_t>(text[k]);
    cells[at].attr = attr;
  }
}

void CopyScreenRect(bool save, int firstRow, int lastRow, int firstColumn, int columnCount) {
  video::SetVideoEnabled(false);
  video::Cell* cells = video::VideoMemory();
  const size_t limit = VideoCells();
  const size_t cols = static_cast<size_t>(video::Columns());
  if (run.ScreenImage.size() < kScreenImageSize) run.ScreenImage.resize(kScreenImageSize, 0);
  for (int row = std::max(firstRow, 0); row <= lastRow; ++row) {
    for (int k = 0; k < columnCount; ++k) {
      const size_t at = static_cast<size_t>(row) * cols + static_cast<size_t>(firstColumn + k);
      if (firstColumn + k < 0 || at >= limit || 2 * at + 1 >= run.ScreenImage.size()) continue;
      if (save) {
        run.ScreenImage[2 * at] = cells[at].ch;
        run.ScreenImage[2 * at + 1] = cells[at].attr;
      } else {
        cells[at].ch = run.ScreenImage[2 * at];
        cells[at].attr = run.ScreenImage[2 * at + 1];
      }
    }
  }
  video::SetVideoEnabled(true);
}

void UseWindowColours() {
  video::TextColor(run.settings.ForegroundColor);
  video::TextBackground(run.settings.BackgroundColor);
}

void UseBarColours() {
  video::TextColor(run.settings.BackgroundColor);
  video::TextBackground(run.settings.ForegroundColor);
}

void ClosePopup() {
  video::Window(1, 1, 80, run.FullScreenBottom);
  video::SetCursorShape(run.SavedCursorShape);
  // A second close must not paste rows from row 0 that were never saved.
  if (run.settings.PopupTop != 0) {
    CopyScreenRect(false, run.settings.PopupTop,
                   run.settings.PopupTop + run.settings.PopupHeight - 1, kFrameLeft, kSavedColumns);
  }
  if (run.EntryCursorY - 1 >= 1) video::GotoXY(run.EntryCursorX, run.EntryCursorY - 1);
  run.settings.PopupTop = 0;
  if (video::InPopup()) video::LeavePopup();
}

}  // namespace kyp
