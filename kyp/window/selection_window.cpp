// The framed pop-up list of candidates: opening, the key loop and leaving.
#include "kyp/window/selection_window.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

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

const std::string kFrameLine(1, '\xC4');  // ─

WindowGeometry& geometry = run.Window;

// The database the open window lists, for the whole of one call (a resize
// redraws it from inside a key wait).
DirDatabase* listed = nullptr;
DirDatabase& Listed() { return *listed; }
// The query it shows and changes.
SearchQuery* asked = nullptr;
SearchQuery& Query() { return *asked; }

// The command code of the last key handled; when the loop ends, how the
// window was left.
uint8_t WindowKey = 0;
void Leave(WindowOutcome outcome) { WindowKey = Code(outcome); }

// The list's console window, 69 columns from the frame's first text column.
constexpr int kListColumns = 69;
void ListWindow() {
  video::Window(kFrameTextColumn, geometry.frameTop + 2, kFrameTextColumn + kListColumns - 1,
                geometry.frameTop + geometry.listRows + 1);
}

void DrawFrame() {
  const uint8_t attr = video::TextAttr();
  WriteCells("\xDA" + std::string(31, '\xC4') + "[F1 help]" + std::string(31, '\xC4') + "\xBF", kFrameLeft, geometry.frameTop, attr);
  const std::string side = "\xB3" + std::string(71, ' ') + "\xB3";
  for (int row = geometry.frameTop + 1; row <= geometry.frameTop + geometry.listRows; ++row) WriteCells(side, kFrameLeft, row, attr);
  WriteCells("\xC0" + std::string(71, '\xC4') + "\xD9", kFrameLeft, geometry.frameTop + geometry.listRows + 1, attr);
  if (geometry.letters) {
    WriteCells("\xD2", 8, geometry.frameTop, attr);
    WriteCells("\xD0", 8, geometry.frameTop + geometry.listRows + 1, attr);
  }
}

void RedrawPage() {
  video::SetVideoEnabled(false);
  int first = run.CurIndex;
  if (run.CurIndex + geometry.listRows - 1 > geometry.entryCount) first = geometry.entryCount - geometry.listRows + 1;
  for (int k = 0; k < geometry.listRows; ++k) PageLine(Listed(), Query(), static_cast<uint16_t>(first + k), k + 1, geometry.letters);
  run.CurLine = static_cast<int16_t>(run.CurIndex - first + 1);
  video::SetVideoEnabled(true);
}

void CentreOn(int target) {
  run.CurIndex = static_cast<uint16_t>(target);
  if (geometry.listRows < geometry.entryCount) {
    const int remembered = run.CurIndex;
    const int above = geometry.listRows < 2 ? 0 : (geometry.listRows - 2) / 2;
    run.CurIndex = static_cast<uint16_t>(std::max(1, remembered - above));
    RedrawPage();
    run.CurLine = static_cast<int16_t>(run.CurLine + remembered - run.CurIndex);
    run.CurIndex = static_cast<uint16_t>(remembered);
  } else {
    RedrawPage();
  }
}

void Unhighlight() { PlainLine(Listed(), Query(), run.CurIndex, run.CurLine, geometry.letters); }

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

const DirDatabase& ItemFile(int index) { return ItemDatabase(Listed(), static_cast<uint16_t>(index)); }
uint16_t ItemParent(int index) { return ItemFile(index).ParentAt(run.MatchList[index]); }

void DrawCounter() {
  video::Window(60, geometry.frameTop + 1, kFrameTextLastColumn, geometry.frameTop + 1);
  std::string text = "[" + std::to_string(run.CurIndex) +
                     (run.settings.HistoryMode != 0 ? "=" : "/") + std::to_string(geometry.entryCount) + "]";
  while (text.size() < 11) text += kFrameLine;
  video::Write(text);
}

void DrawStatus() {
  video::Window(60, geometry.frameTop + geometry.listRows + 2, 77, geometry.frameTop + geometry.listRows + 2);
  video::Write(std::string(5, '\xC4'));
  video::GotoXY(1, 1);
  if (Query().SearchDrive != '*') {
    video::Write(std::string{' ', static_cast<char>(Query().SearchDrive), ':',
                             Query().MatchAnywhere ? '*' : ' '});
  } else if (Query().MatchAnywhere) {
    video::GotoXY(3, 1);
    video::Write(" *");
  }
  video::GotoXY(5, 1);
  // Columns 5 to 17 hold eight characters of the fragment; a longer one
  // shows its end, where the typing goes on, behind a mark that it is cut.
  constexpr size_t kShown = 8;
  std::string shown = Query().SearchString;
  if (shown.size() > kShown) shown = "\xAE" + shown.substr(shown.size() - (kShown - 1));
  const std::string pad(kShown - shown.size(), ' ');
  video::Write("[" + shown + (run.settings.SubdirMode != 0 ? "*\\" : "  ") + pad + "]" + kFrameLine);
}

bool IsSpeedSearchChar(uint8_t c) {
  return (c >= 'a' && c <= 'z') || IsUpperHalfLetter(c) || (c >= '0' && c <= '9') || c == '.' || (c >= 0x21 && c <= 0x29) ||
         c == '-' || c == '_' || c == 0x40 || c == '?' || c == '^';
}

bool EndsLoop(uint8_t code) {
  return code == kEnter || code == kEsc || code == Code(WindowOutcome::kNewPass) ||
         code == Code(WindowOutcome::kRemoved) || code == Code(WindowOutcome::kRedraw) ||
         code == kBackspace || code == kDel || code == '*';
}

// The codes that end the loop by the way the search goes on.
WindowOutcome OutcomeOf(uint8_t code) {
  switch (code) {
    case kEnter: return WindowOutcome::kChosen;
    case Code(WindowOutcome::kRedraw): return WindowOutcome::kRedraw;
    case Code(WindowOutcome::kRemoved): return WindowOutcome::kRemoved;
    default: return WindowOutcome::kNewPass;  // the query changed
  }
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

void Open(WindowOutcome previous) {
  ReadColorVariable();
  UseWindowColours();
  run.SavedCursorShape = video::GetCursorShape();
  video::SetCursorShape(kHiddenCursor);
  run.EntryCursorX = video::WhereX();
  run.EntryCursorY = video::WhereY();
  run.FullScreenBottom = std::max(run.EntryCursorY, run.ScreenRows);

  const int maxSize = run.settings.MaxWindowSize;
  // With letters on, a tall terminal shows 26 lines, one per letter, rather
  // than a longer list without them.
  constexpr int kLetterRows = 26;
  const int rowsAllowed = run.settings.MenuChoices != 0 ? std::min(kLetterRows, maxSize) : maxSize;
  geometry.listRows = std::max(1, std::min({run.ScreenRows - 5, geometry.entryCount, rowsAllowed}));
  geometry.letters = run.settings.MenuChoices != 0;
  switch (run.settings.WindowPlacement) {
    case 'T': case 't': geometry.frameTop = 2; break;
    case 'B': case 'b': geometry.frameTop = run.ScreenRows - geometry.listRows - 2; break;
    default: geometry.frameTop = (run.ScreenRows - geometry.listRows) / 2; break;
  }
  geometry.frameTop = std::max(geometry.frameTop, 2);

  // The page stays only when it shows this very list: the same count can
  // be another list (the history toggled, or "*").
  const auto entries = std::span(run.MatchList).subspan(1, static_cast<size_t>(geometry.entryCount));
  if (geometry.entryCount == run.settings.DrawnEntryCount && previous != WindowOutcome::kRedraw &&
      run.settings.PopupTop != 0 && std::ranges::equal(entries, geometry.drawnEntries)) {
    return;
  }
  run.settings.DrawnEntryCount = static_cast<uint16_t>(geometry.entryCount);
  geometry.drawnEntries.assign(entries.begin(), entries.end());
  run.CurLine = 1;
  const int oldTop = run.settings.PopupTop;
  const int oldHeight = run.settings.PopupHeight;
  if (oldTop == 0) {
    CopyScreenRect(true, 2, run.ScreenRows - 1, kFrameLeft, kSavedColumns);
  } else if (oldTop != geometry.frameTop || oldHeight != geometry.listRows + 2) {
    if (oldTop < geometry.frameTop) CopyScreenRect(false, oldTop, geometry.frameTop - 1, kFrameLeft, kSavedColumns);
    if (oldTop + oldHeight - 1 > geometry.frameTop + geometry.listRows + 1) {
      CopyScreenRect(false, geometry.frameTop + geometry.listRows + 2, oldTop + oldHeight - 1, kFrameLeft, kSavedColumns);
    }
  }
  run.settings.PopupTop = static_cast<uint8_t>(geometry.frameTop);
  run.settings.PopupHeight = static_cast<uint8_t>(geometry.listRows + 2);

  video::SetVideoEnabled(false);
  DrawFrame();
  ListWindow();
  UseWindowColours();

  if (previous != WindowOutcome::kRemoved && previous != WindowOutcome::kRedraw) {
    run.CurIndex = 1;
    // A plain path of another size is not the reference directory, and its
    // size is told without making it (thousands of entries, one frame).
    const bool plain = run.settings.HistoryMode == 0 && !Query().SubtreeMode;
    for (int i = 1; i <= geometry.entryCount; ++i) {
      if (plain && PlainPathSize(ItemFile(i), run.MatchList[i]) != Query().ReferenceDir.size()) continue;
      if (RenderEntry(ItemFile(i), Query(), run.MatchList[i], kPlainPath, 0) == Query().ReferenceDir) {
        run.CurIndex = static_cast<uint16_t>(i);
        break;
      }
    }
  } else if (previous == WindowOutcome::kRemoved && run.CurIndex > 1) {
    --run.CurIndex;
  }
  if (run.CurIndex > geometry.entryCount || run.CurIndex == 0) run.CurIndex = 1;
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
  if (groups[node].first > geometry.entryCount) node = next(node);
  const int first = groups[node].first;
  if (first != cur && first >= 1 && first <= geometry.entryCount) {
    run.CurIndex = static_cast<uint16_t>(first);
    RedrawPage();
  }
}

// The highlighted entry, and the row of the list it stands on.
int Highlighted() { return run.CurIndex; }
int HighlightedRow() { return run.CurLine; }

// A character typed in the window: a menu letter, the fragment, or one of
// the search toggles.
void TypedCharacter(uint8_t& code) {
  const int cur = Highlighted();
  const int line = HighlightedRow();
  const int rows = geometry.listRows;
  if (code >= 'A' && code <= 'Z') {
    if (geometry.letters) {
      const int letter = 'A' + (cur - 1) % 26;
      int j = cur + (code - letter + 26) % 26;
      if (j > cur - line + rows) j -= 26;
      if (j <= cur - line) {
        code = Code(WindowOutcome::kContinue);
      } else {
        run.CurIndex = static_cast<uint16_t>(j);
        code = kEnter;
      }
      return;
    }
    code = LowerLetter(code);
  }
  if (IsSpeedSearchChar(code)) {
    Query().SearchString = CutToCapacity(Query().SearchString + static_cast<char>(code), kNameCapacity);
    code = Code(WindowOutcome::kNewPass);
  } else if (code == '*') {
    Query().MatchAnywhere = !Query().MatchAnywhere;
  } else if (code == ':') {
    if (Query().SearchDrive == '*') {
      const uint8_t c = run.CommandPath.empty() ? '*' : static_cast<uint8_t>(run.CommandPath[0]);
      Query().SearchDrive = LowerLetter(c);
    } else {
      Query().SearchDrive = '*';
    }
    code = Code(Query().SubtreeMode ? WindowOutcome::kRedraw : WindowOutcome::kNewPass);
    Query().SubtreeMode = false;
    Query().SubtreeRoot = "  ";
  } else if (code == '\\' || code == '/') {
    run.settings.SubdirMode = run.settings.SubdirMode != 0 ? 0 : 1;
    code = Code(WindowOutcome::kNewPass);
  }
}


// The commands of the window's keys.  Each acts on the run state; the code
// it acted on stays in WindowKey unless it leaves another there.

void PreviousEntry() {
  if (Highlighted() <= 1) return;
  Unhighlight();
  --run.CurIndex;
  if (--run.CurLine < 1) {
    run.CurLine = 1;
    video::GotoXY(1, 1);
    video::InsLine();
  }
}

void NextEntry() {
  const int rows = geometry.listRows;
  if (Highlighted() >= geometry.entryCount) return;
  Unhighlight();
  ++run.CurIndex;
  if (++run.CurLine > rows) {
    run.CurLine = static_cast<int16_t>(rows);
    video::GotoXY(1, rows);
    video::Write("\r\n");
  }
}

void FirstEntry() {
  const int cur = Highlighted();
  if (HighlightedRow() == cur) {
    if (cur > 1) {
      Unhighlight();
      run.CurLine = 1;
      run.CurIndex = 1;
    }
  } else {
    run.CurIndex = 1;
    RedrawPage();
  }
}

void LastEntry() {
  const int entries = geometry.entryCount, rows = geometry.listRows;
  if (rows >= entries) {
    if (HighlightedRow() < rows) {
      Unhighlight();
      run.CurIndex = static_cast<uint16_t>(entries);
      run.CurLine = static_cast<int16_t>(rows);
    }
  } else if (Highlighted() < entries) {
    run.CurIndex = static_cast<uint16_t>(entries);
    RedrawPage();
    run.CurLine = static_cast<int16_t>(rows);
  }
}

void PageUp() {
  const int cur = Highlighted(), line = HighlightedRow(), rows = geometry.listRows;
  if (cur <= 1) return;
  if (line > 1) {
    Unhighlight();
    run.CurIndex = static_cast<uint16_t>(cur - (line - 1));
    run.CurLine = 1;
  } else {
    run.CurIndex = static_cast<uint16_t>(rows < cur ? cur - rows : 1);
    RedrawPage();
  }
}

void PageDown() {
  const int cur = Highlighted(), line = HighlightedRow(), rows = geometry.listRows;
  const int entries = geometry.entryCount;
  if (cur >= entries) return;
  if (line < rows) {
    Unhighlight();
    run.CurIndex = static_cast<uint16_t>(cur + (rows - line));
    run.CurLine = static_cast<int16_t>(rows);
  } else {
    run.CurIndex = static_cast<uint16_t>(cur + 1);
    RedrawPage();
    run.CurIndex = static_cast<uint16_t>(std::min(entries, run.CurIndex + rows - 1));
    run.CurLine = static_cast<int16_t>(rows);
  }
}

void Centre() {
  if (HighlightedRow() != (run.ScreenRows - 5) / 2) CentreOn(Highlighted());
}

void ToggleGraphics() {
  const int cur = Highlighted(), line = HighlightedRow();
  run.settings.GraphicPaths = run.settings.GraphicPaths != 0 ? 0 : 1;
  const int top = cur - line + 1;
  run.CurIndex = static_cast<uint16_t>(top);
  RedrawPage();
  run.CurIndex = static_cast<uint16_t>(top + line - 1);
  run.CurLine = static_cast<int16_t>(line);
}

void ToggleHighlight() { run.settings.HighlightLine = run.settings.HighlightLine != 0 ? 0 : 1; }

void ToTop() {
  if (HighlightedRow() != 1) RedrawPage();
}

void NextSibling() {
  const int cur = Highlighted(), entries = geometry.entryCount;
  const uint16_t parent = ItemParent(cur);
  int j = cur + 1;
  while (j <= entries && ItemParent(j) != parent) ++j;
  if (j <= entries && j != cur) MoveTo(j, j - cur >= geometry.listRows - HighlightedRow() + 1);
}

void PreviousSibling() {
  const int cur = Highlighted();
  const uint16_t parent = ItemParent(cur);
  int j = cur - 1;
  while (j >= 1 && ItemParent(j) != parent) --j;
  if (j >= 1) MoveTo(j, cur - j >= HighlightedRow());
}

void Parent() {
  const int cur = Highlighted();
  uint16_t target = ItemParent(cur);
  int j = 0;
  while (target != kNone) {
    for (j = cur - 1; j >= 1 && (run.MatchList[j] != target || &ItemFile(j) != &ItemFile(cur)); --j) {
    }
    if (j >= 1) break;
    const uint16_t up = ItemFile(cur).ParentAt(target);
    target = up < target ? up : kNone;  // a damaged link ends the climb
  }
  if (target != kNone && j >= 1) MoveTo(j, cur - j >= HighlightedRow());
}

void DeleteCharacter() {
  if (!Query().SearchString.empty()) {
    Query().SearchString.pop_back();
  } else {
    Leave(WindowOutcome::kContinue);
  }
}

// A key of the window: its code, how the key help names it (empty where the
// help names the command under another key), and what it does.
struct KeyCommand {
  uint8_t code;
  std::string_view helpName;
  void (*act)();
};

constexpr std::array kKeyCommands = {
    KeyCommand{Code(WindowCommand::kPreviousEntry), "\x18", PreviousEntry},
    KeyCommand{Code(WindowCommand::kNextEntry), "\x19", NextEntry},
    KeyCommand{Code(WindowCommand::kNextEntryRight), "", NextEntry},
    KeyCommand{Code(WindowCommand::kFirstEntry), "Home", FirstEntry},
    KeyCommand{Code(WindowCommand::kLastEntry), "End", LastEntry},
    KeyCommand{Code(WindowCommand::kPageUp), "Pg-Up", PageUp},
    KeyCommand{Code(WindowCommand::kPageDown), "Pg-Dn", PageDown},
    KeyCommand{'+', "+", NextDrive},
    KeyCommand{Code(WindowCommand::kCentre), "Alt-C", Centre},
    KeyCommand{Code(WindowCommand::kExternalProgram), "Alt-E", [] { Leave(ExternalProgramCommand()); }},
    KeyCommand{Code(WindowCommand::kToggleGraphics), "Alt-G", ToggleGraphics},
    KeyCommand{Code(WindowCommand::kToggleHighlight), "Alt-L", ToggleHighlight},
    KeyCommand{Code(WindowCommand::kRename), "Alt-N", [] { Leave(RenameCommand(Listed())); }},
    KeyCommand{Code(WindowCommand::kMakeDirectory), "Alt-M", [] { Leave(MakeDirectoryCommand(Listed())); }},
    KeyCommand{Code(WindowCommand::kRemove), "Alt-R", [] { Leave(RemoveCommand(Listed())); }},
    KeyCommand{Code(WindowCommand::kRescan), "Alt-S", [] { Leave(RescanCommand(Listed())); }},
    KeyCommand{Code(WindowCommand::kPrint), "Alt-P", [] {
                   PrintCommand(Listed(), Query());
                   Leave(WindowOutcome::kContinue);
                 }},
    KeyCommand{Code(WindowCommand::kToTop), "Alt-T", ToTop},
    KeyCommand{Code(WindowCommand::kNextSibling), "", NextSibling},
    KeyCommand{Code(WindowCommand::kNextSiblingShift), "SHIFT", NextSibling},
    KeyCommand{Code(WindowCommand::kPreviousSibling), "SHIFT", PreviousSibling},
    KeyCommand{Code(WindowCommand::kParent), "\x1B", Parent},
    KeyCommand{Code(WindowCommand::kDeleteCharacter), "BS", DeleteCharacter},
    KeyCommand{Code(WindowCommand::kDeleteKey), "Del", DeleteCharacter},
};

// One key of the main loop; leaves the exit code (or the code acted on) in
// WindowKey.
void Dispatch(const CommandKey& key) {
  uint8_t& code = WindowKey;
  code = key.code;

  if (key.function) {
    if (code == '1') {
      ShowKeyHelp();
      ListWindow();
    }
    code = Code(WindowOutcome::kContinue);
    return;
  }
  if (code == run.settings.HistoryChar && run.settings.HistorySize != 0) {
    run.settings.HistoryMode = run.settings.HistoryMode != 0 ? 0 : 1;
    Query().SubtreeMode = false;
    Query().SubtreeRoot = "  ";
    code = Code(WindowOutcome::kNewPass);
    return;
  }
  for (const KeyCommand& k : kKeyCommands) {
    if (k.code == code) {
      k.act();
      return;
    }
  }
  TypedCharacter(code);
}

// What the main loop shows before it waits for a key.
void ShowHighlight() {
  ListWindow();
  HighlightedLine(Listed(), Query(), run.CurIndex, run.CurLine, geometry.letters);
  UseWindowColours();
  DrawCounter();
  ListWindow();
  video::GotoXY(1, run.CurLine);
  run.CommandPath = RenderEntry(ItemFile(run.CurIndex), Query(), run.MatchList[run.CurIndex],
                                {.upperCase = run.settings.UpperCaseDisplay != 0}, run.CurIndex);
}

// The window drawn afresh for the terminal's new size, on the same entry; what
// it opened over stays as it was.
void Refit() {
  refitPending = false;
  const uint16_t shape = run.SavedCursorShape;
  const int x = run.EntryCursorX, y = run.EntryCursorY;
  CopyScreenRect(false, run.settings.PopupTop,
                 run.settings.PopupTop + run.settings.PopupHeight - 1, kFrameLeft, kSavedColumns);
  run.settings.PopupTop = 0;
  Open(WindowOutcome::kRedraw);
  DrawStatus();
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

std::vector<std::string_view> HandledKeyNames() {
  std::vector<std::string_view> names;
  for (const KeyCommand& k : kKeyCommands)
    if (!k.helpName.empty()) names.push_back(k.helpName);
  return names;
}

uint16_t ListHeight() { return static_cast<uint16_t>(geometry.listRows); }
bool LettersShown() { return geometry.letters; }

WindowOutcome SelectionWindow(DirDatabase& db, SearchQuery& query, uint16_t& count,
                              WindowOutcome previous) {
  if (!video::HaveTerminal()) ReportAndExit(ExitCode::kEscape, "no terminal for the selection window");
  // A terminal that goes away, or a key queue that runs dry, ends like Esc.
  video::SetEndOfInputHandler([] { EndLikeEscape(); });
  video::SetResizeHandler(OnResize);
  waitingInLoop = false;
  listed = &db;
  asked = &query;
  if (run.settings.PopupTop == 0) {
    video::Reset();
    run.ScreenRows = ScreenRowsFromBios();
    if (!WindowFits()) EndTooSmall();
    video::EnterPopup();
  }
  geometry.entryCount = std::max<int>(1, std::min<int>(count, run.MatchCount()));
  Open(previous);
  DrawStatus();

  do {
    if (refitPending) Refit();
    ShowHighlight();
    waitingInLoop = true;
    const CommandKey key = ReadCommandKey();
    waitingInLoop = false;
    Dispatch(key);
  } while (!EndsLoop(WindowKey));

  video::Window(1, 1, 80, run.FullScreenBottom);
  video::SetCursorShape(run.SavedCursorShape);
  count = WindowKey == kEnter ? run.CurIndex : 0;
  if (WindowKey == kEsc) EndLikeEscape();
  video::GotoXY(run.EntryCursorX, run.EntryCursorY);
  return OutcomeOf(WindowKey);
}

}  // namespace kyp
