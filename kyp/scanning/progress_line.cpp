#include "kyp/scanning/progress_line.h"

#include "platform/screen.h"

namespace kyp {

void ShowProgressText(int column, std::string_view text) {
  video::GotoXY(column, video::WhereY());
  // The last column stays free: writing into it would move the cursor on.
  const int room = video::Columns() - column;
  if (room <= 0) {
    text = {};
  } else if (text.size() > static_cast<size_t>(room)) {
    text = text.substr(0, static_cast<size_t>(room));
  }
  video::Write(text);
  video::ClrEol();
}

void StartProgressLine(std::string_view text) {
  video::GotoXY(1, video::WhereY());
  video::ClrEol();
  video::Write(text);
}

}  // namespace kyp
