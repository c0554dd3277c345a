// The framed pop-up list of candidates: opening, the key loop and leaving.
#include "kyp/window/selection_window.h"

#include <algorithm>
#include <string>

#include "kyp/base/report.h"
#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/screen/color_variable.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/key_help.h"
#include "kyp/window/render_entry.h"
#include "kyp/window/window_commands.h"
#include "kyp/window/window_keys.h"
#include "platform/screen.h"

namespace kyp {

namespace {

using C = WindowCommand;

const std::string kH(1, '\xC4');  // ─

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Values fixed at each opening.
struct Geometry {
  int H = 1;         // list rows
  int T = 2;         // screen row of the top frame line
  int N = 1;         // entries
  bool letters = false;
};
Geometry g;

void ListWindow() { video::Window(7, g.T + 2, 75, g.T + g.H + 1); }

void DrawFrame() {
  const uint8_t attr = video::TextAttr();
  WriteCells("\xDA" + Repeat('\xC4', 31) + "[F1 help]" + Repeat('\xC4', 31) + "\xBF", 4, g.T, attr);
  const std::string side = "\xB3" + Repeat(' ', 71) + "\xB3";
  for (int row = g.T + 1; row <= g.T + g.H; ++row) WriteCells(side, 4, row, attr);
  WriteCells("\xC0" + Repeat('\xC4', 71) + "\xD9", 4, g.T + g.H + 1, attr);
  if (g.letters) {
    WriteCells("\xD2", 8, g.T, attr);
    WriteCells("\xD0", 8, g.T + g.H + 1, attr);
  }
}

void RedrawPage() {
  video::SetVideoEnabled(false);
  int first = run.CurIndex;
  if (run.CurIndex + g.H - 1 > g.N) first = g.N - g.H + 1;
  for (int k = 0; k < g.H; ++k) PageLine(static_cast<uint16_t>(first + k), k + 1, g.letters);
  run.CurLine = static_cast<int16_t>(run.CurIndex - first + 1);
  video::SetVideoEnabled(true);
}

void CentreOn(int target) {
  run.CurIndex = static_cast<uint16_t>(target);
  if (g.H < g.N) {
    const int remembered = run.CurIndex;
    const int above = g.H < 2 ? 0 : (g.H - 2) / 2;
    run.CurIndex = static_cast<uint16_t>(std::max(1, remembered - above));
    RedrawPage();
    run.CurLine = static_cast<int16_t>(run.CurLine + remembered - run.CurIndex);
    run.CurIndex = static_cast<uint16_t>(remembered);
  } else {
    RedrawPage();
  }
}

void Unhighlight() { PlainLine(run.CurIndex, run.CurLine, g.letters); }

// Moves the highlight to entry j: within the page, or centred when j is off it.
void MoveTo(int j, bool offPage) {
  if (offPage) {
    CentreOn(j);
  } else {
    Unhighlight();
    run.CurLine = static_cast<int16_t>(run.CurLine + (j - run.CurIndex));
    run.CurIndex = static_cast<uint16_t>(j);
  }
}

uint16_t ItemParent(int index) { return ParentAt(run.MatchList[index]); }

void DrawCounter() {
  video::Window(60, g.T + 1, 76, g.T + 1);
  std::string text = "[" + std::to_string(run.CurIndex) +
                     (run.settings.HistoryMode != 0 ? "=" : "/") + std::to_string(g.N) + "]";
  while (text.size() < 11) text += kH;
  video::Write(text);
}

void DrawStatus() {
  video::Window(60, g.T + g.H + 2, 77, g.T + g.H + 2);
  video::Write(Repeat('\xC4', 5));
  video::GotoXY(1, 1);
  if (run.SearchDrive != '*') {
    video::Write(std::string{' ', static_cast<char>(run.SearchDrive), ':',
                             run.MatchAnywhere ? '*' : ' '});
  } else if (run.MatchAnywhere) {
    video::GotoXY(3, 1);
    video::Write(" *");
  }
  video::GotoXY(5, 1);
  // Columns 5 to 17 hold eight characters of the fragment; a longer one
  // shows its end, where the typing goes on, behind a mark that it is cut.
  constexpr size_t kShown = 8;
  std::string shown = run.SearchString;
  if (shown.size() > kShown) shown = "\xAE" + shown.substr(shown.size() - (kShown - 1));
  const std::string pad(kShown - shown.size(), ' ');
  video::Write("[" + shown + (run.settings.SubdirMode != 0 ? "*\\" : "  ") + pad + "]" + kH);
}

bool IsSpeedSearchChar(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || (c >= 0x21 && c <= 0x29) ||
         c == '-' || c == '_' || c == 0x40 || c == '?' || c == '^';
}

bool EndsLoop(uint8_t code) {
  return code == kEnter || code == kEsc || code == 'a' || code == 'r' || code == 'n' ||
         code == kBackspace || code == kDel || code == '*';
}

[[noreturn]] void EndLikeEscape() {
  ClosePopup();
  ReportAndExit(ExitCode::kEscape, "");
}

// ---------------------------------------------------- fitting the terminal --
// The window is whole or not there: the frame needs columns 4 to 76, and a
// list row, the frame and the row left below it need six rows.
constexpr int kFrameColumns = 77;
constexpr int kFewestRows = 6;

bool WindowFits() {
  return video::VisibleColumns() >= kFrameColumns && run.ScreenRows >= kFewestRows;
}

[[noreturn]] void EndTooSmall() {
  ReportAndExit(ExitCode::kEscape, "terminal too small for the selection window");
}

bool waitingInLoop = false;  // the main loop waits for a key
bool refitPending = false;   // the size changed while a command had the screen

void Open() {
  ReadColorVariable();
  UseWindowColours();
  run.SavedCursorShape = video::GetCursorShape();
  video::SetCursorShape(kHiddenCursor);
  run.EntryCursorX = video::WhereX();
  run.EntryCursorY = video::WhereY();
  run.FullScreenBottom = std::max(run.EntryCursorY, run.ScreenRows);

  const int maxSize = run.settings.MaxWindowSize;
  g.H = std::max(1, std::min({run.ScreenRows - 5, g.N, maxSize}));
  g.letters = run.settings.MenuChoices != 0 && g.H <= 26;
  switch (run.settings.WindowPlacement) {
    case 'T': case 't': g.T = 2; break;
    case 'B': case 'b': g.T = run.ScreenRows - g.H - 2; break;
    default: g.T = (run.ScreenRows - g.H) / 2; break;
  }
  g.T = std::max(g.T, 2);

  if (g.N == run.settings.DrawnEntryCount && run.WindowKey != 'n' && run.settings.PopupTop != 0) {
    return;
  }
  run.settings.DrawnEntryCount = static_cast<uint16_t>(g.N);
  run.CurLine = 1;
  const int oldTop = run.settings.PopupTop;
  const int oldHeight = run.settings.PopupHeight;
  if (oldTop == 0) {
    CopyScreenRect(true, 2, run.ScreenRows - 1, 4, 75);
  } else if (oldTop != g.T || oldHeight != g.H + 2) {
    if (oldTop < g.T) CopyScreenRect(false, oldTop, g.T - 1, 4, 75);
    if (oldTop + oldHeight - 1 > g.T + g.H + 1) {
      CopyScreenRect(false, g.T + g.H + 2, oldTop + oldHeight - 1, 4, 75);
    }
  }
  run.settings.PopupTop = static_cast<uint8_t>(g.T);
  run.settings.PopupHeight = static_cast<uint8_t>(g.H + 2);

  video::SetVideoEnabled(false);
  DrawFrame();
  ListWindow();
  UseWindowColours();

  if (run.WindowKey != 'r' && run.WindowKey != 'n') {
    run.CurIndex = 1;
    for (int i = 1; i <= g.N; ++i) {
      if (RenderEntry(run.MatchList[i], false, false, 0) == run.ReferenceDir) {
        run.CurIndex = static_cast<uint16_t>(i);
        break;
      }
    }
  } else if (run.WindowKey == 'r' && run.CurIndex > 1) {
    --run.CurIndex;
  }
  if (run.CurIndex > g.N || run.CurIndex == 0) run.CurIndex = 1;
  video::SetVideoEnabled(true);
  CentreOn(run.CurIndex);
}

void NextDrive() {
  const auto& groups = run.DriveGroups;
  const size_t count = groups.size();
  if (count <= 1) return;
  const auto next = [count](size_t node) { return (node + 1) % count; };
  const int cur = run.CurIndex;
  size_t node = 0;
  while (!(groups[node].first <= cur && cur < groups[next(node)].first) && next(node) != 0) {
    node = next(node);
  }
  node = next(node);
  if (groups[node].first == cur) node = next(node);
  if (groups[node].first > g.N) node = next(node);
  const int first = groups[node].first;
  if (first != cur && first >= 1 && first <= g.N) {
    run.CurIndex = static_cast<uint16_t>(first);
    RedrawPage();
  }
}

// One key of the main loop; leaves the exit code (or the code acted on) in
// WindowKey.
void Dispatch(const CommandKey& key) {
  uint8_t& code = run.WindowKey;
  code = key.code;
  const int N = g.N;
  const int H = g.H;
  int cur = run.CurIndex;
  const int line = run.CurLine;

  if (key.function) {
    if (code == '1') {
      ShowKeyHelp();
      ListWindow();
    }
    code = ' ';
    return;
  }
  if (code == run.settings.HistoryChar && run.settings.HistorySize != 0) {
    run.settings.HistoryMode = run.settings.HistoryMode != 0 ? 0 : 1;
    run.SubtreeMode = false;
    run.SubtreeRoot = "  ";
    code = 'a';
    return;
  }
  switch (code) {
    case Code(C::kPreviousEntry):
      if (cur > 1) {
        Unhighlight();
        --run.CurIndex;
        if (--run.CurLine < 1) {
          run.CurLine = 1;
          video::GotoXY(1, 1);
          video::InsLine();
        }
      }
      return;
    case Code(C::kNextEntry):
    case Code(C::kNextEntryRight):
      if (cur < N) {
        Unhighlight();
        ++run.CurIndex;
        if (++run.CurLine > H) {
          run.CurLine = static_cast<int16_t>(H);
          video::GotoXY(1, H);
          video::Write("\r\n");
        }
      }
      return;
    case Code(C::kFirstEntry):
      if (line == cur) {
        if (cur > 1) {
          Unhighlight();
          run.CurLine = 1;
          run.CurIndex = 1;
        }
      } else {
        run.CurIndex = 1;
        RedrawPage();
      }
      return;
    case Code(C::kLastEntry):
      if (H >= N) {
        if (line < H) {
          Unhighlight();
          run.CurIndex = static_cast<uint16_t>(N);
          run.CurLine = static_cast<int16_t>(H);
        }
      } else if (cur < N) {
        run.CurIndex = static_cast<uint16_t>(N);
        RedrawPage();
        run.CurLine = static_cast<int16_t>(H);
      }
      return;
    case Code(C::kPageUp):
      if (cur > 1) {
        if (line > 1) {
          Unhighlight();
          run.CurIndex = static_cast<uint16_t>(cur - (line - 1));
          run.CurLine = 1;
        } else {
          run.CurIndex = static_cast<uint16_t>(H < cur ? cur - H : 1);
          RedrawPage();
        }
      }
      return;
    case Code(C::kPageDown):
      if (cur < N) {
        if (line < H) {
          Unhighlight();
          run.CurIndex = static_cast<uint16_t>(cur + (H - line));
          run.CurLine = static_cast<int16_t>(H);
        } else {
          run.CurIndex = static_cast<uint16_t>(cur + 1);
          RedrawPage();
          run.CurIndex = static_cast<uint16_t>(std::min(N, run.CurIndex + H - 1));
          run.CurLine = static_cast<int16_t>(H);
        }
      }
      return;
    case '+':
      NextDrive();
      return;
    case Code(C::kCentre):
      if (line != (run.ScreenRows - 5) / 2) CentreOn(cur);
      return;
    case Code(C::kExternalProgram):
      ExternalProgramCommand();
      return;
    case Code(C::kToggleGraphics): {
      run.settings.GraphicPaths = run.settings.GraphicPaths != 0 ? 0 : 1;
      const int top = cur - line + 1;
      run.CurIndex = static_cast<uint16_t>(top);
      RedrawPage();
      run.CurIndex = static_cast<uint16_t>(top + line - 1);
      run.CurLine = static_cast<int16_t>(line);
      return;
    }
    case Code(C::kToggleHighlight):
      run.settings.HighlightLine = run.settings.HighlightLine != 0 ? 0 : 1;
      return;
    case Code(C::kRename):
      RenameCommand();
      return;
    case Code(C::kMakeDirectory):
      MakeDirectoryCommand();
      return;
    case Code(C::kRemove):
      RemoveCommand();
      return;
    case Code(C::kRescan):
      RescanCommand();
      return;
    case Code(C::kPrint):
      PrintCommand();
      return;
    case Code(C::kToTop):
      if (line != 1) RedrawPage();
      return;
    case Code(C::kNextSibling):
    case Code(C::kNextSiblingShift): {
      const uint16_t parent = ItemParent(cur);
      int j = cur + 1;
      while (j <= N && ItemParent(j) != parent) ++j;
      if (j <= N && j != cur) MoveTo(j, j - cur >= H - line + 1);
      return;
    }
    case Code(C::kPreviousSibling): {
      const uint16_t parent = ItemParent(cur);
      int j = cur - 1;
      while (j >= 1 && ItemParent(j) != parent) --j;
      if (j >= 1) MoveTo(j, cur - j >= line);
      return;
    }
    case Code(C::kParent): {
      uint16_t target = ItemParent(cur);
      int j = 0;
      while (target != kNone) {
        for (j = cur - 1; j >= 1 && run.MatchList[j] != target; --j) {
        }
        if (j >= 1) break;
        const uint16_t up = ParentAt(target);
        target = up < target ? up : kNone;  // a damaged link ends the climb
      }
      if (target != kNone && j >= 1) MoveTo(j, cur - j >= line);
      return;
    }
    case kBackspace:
    case kDel:
      if (!run.SearchString.empty()) {
        run.SearchString.pop_back();
      } else {
        code = ' ';
      }
      return;
    default:
      break;
  }
  if (code >= 'A' && code <= 'Z') {
    if (g.letters) {
      const int letter = 'A' + (cur - 1) % 26;
      int j = cur + (code - letter + 26) % 26;
      if (j > cur - line + H) j -= 26;
      if (j <= cur - line) {
        code = ' ';
      } else {
        run.CurIndex = static_cast<uint16_t>(j);
        code = kEnter;
      }
      return;
    }
    code = LowerLetter(code);
  }
  if (IsSpeedSearchChar(code)) {
    run.SearchString = Cut(run.SearchString + static_cast<char>(code), kNameCapacity);
    code = 'a';
  } else if (code == '*') {
    run.MatchAnywhere = !run.MatchAnywhere;
  } else if (code == ':') {
    if (run.SearchDrive == '*') {
      const uint8_t c = run.CommandPath.empty() ? '*' : static_cast<uint8_t>(run.CommandPath[0]);
      run.SearchDrive = LowerLetter(c);
    } else {
      run.SearchDrive = '*';
    }
    code = run.SubtreeMode ? 'n' : 'a';
    run.SubtreeMode = false;
    run.SubtreeRoot = "  ";
  } else if (code == '\\' || code == '/') {
    run.settings.SubdirMode = run.settings.SubdirMode != 0 ? 0 : 1;
    code = 'a';
  }
}

// What the main loop shows before it waits for a key.
void ShowHighlight() {
  ListWindow();
  HighlightedLine(run.CurIndex, run.CurLine, g.letters);
  UseWindowColours();
  DrawCounter();
  ListWindow();
  video::GotoXY(1, run.CurLine);
  run.CommandPath = RenderEntry(run.MatchList[run.CurIndex], false,
                                run.settings.UpperCaseDisplay != 0, run.CurIndex);
}

// The window drawn afresh for the terminal's new size, on the same entry; what
// it opened over stays as it was.
void Refit() {
  refitPending = false;
  const uint16_t shape = run.SavedCursorShape;
  const int x = run.EntryCursorX, y = run.EntryCursorY;
  const uint8_t key = run.WindowKey;
  CopyScreenRect(false, run.settings.PopupTop,
                 run.settings.PopupTop + run.settings.PopupHeight - 1, 4, 75);
  run.settings.PopupTop = 0;
  run.WindowKey = 'n';
  Open();
  DrawStatus();
  run.WindowKey = key;
  run.SavedCursorShape = shape;
  run.EntryCursorX = x;
  run.EntryCursorY = y;
  run.FullScreenBottom = std::max(y, run.ScreenRows);
}

void OnResize() {
  if (run.settings.PopupTop == 0) return;  // Alt-E's program has the screen
  run.ScreenRows = ScreenRowsFromBios();
  if (!WindowFits()) EndTooSmall();
  if (!waitingInLoop) {
    refitPending = true;  // a prompt or the key help is on the screen
    return;
  }
  Refit();
  ShowHighlight();
}

}  // namespace

uint16_t ListHeight() { return static_cast<uint16_t>(g.H); }
bool LettersShown() { return g.letters; }

void SelectionWindow(uint16_t& count) {
  if (!video::HaveTerminal()) ReportAndExit(ExitCode::kEscape, "no terminal for the selection window");
  // A terminal that goes away, or a key queue that runs dry, ends like Esc.
  video::SetEndOfInputHandler([] { EndLikeEscape(); });
  video::SetResizeHandler(OnResize);
  waitingInLoop = false;
  if (run.settings.PopupTop == 0) {
    video::Reset();
    run.ScreenRows = ScreenRowsFromBios();
    if (!WindowFits()) EndTooSmall();
    video::EnterPopup();
  }
  g.N = std::max<int>(1, std::min<int>(count, run.MatchCount()));
  Open();
  DrawStatus();

  do {
    if (refitPending) Refit();
    ShowHighlight();
    waitingInLoop = true;
    const CommandKey key = ReadCommandKey();
    waitingInLoop = false;
    Dispatch(key);
  } while (!EndsLoop(run.WindowKey));

  video::Window(1, 1, 80, run.FullScreenBottom);
  video::SetCursorShape(run.SavedCursorShape);
  count = run.WindowKey == kEnter ? run.CurIndex : 0;
  if (run.WindowKey == kEsc) EndLikeEscape();
  video::GotoXY(run.EntryCursorX, run.EntryCursorY);
}

}  // namespace kyp
