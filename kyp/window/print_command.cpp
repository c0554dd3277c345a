// Alt-P: the listed tree, one entry per line, to the printer or a file.
#include <string>

#include "kyp/base/run_state.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/render_entry.h"
#include "kyp/window/window_commands.h"
#include "kyp/window/window_keys.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {

// The prompt "Print tree to: " takes 15 columns, and 15 + 53 is 68, the most a line of the list
// window may use.
constexpr int kTargetCapacity = 53;
constexpr int kMessagePauseMs = 2000;

void ShowAndPause(std::string_view message) {
  video::Write(message);
  dos::Delay(kMessagePauseMs);
}

// Reads every key typed meanwhile; true when Esc was among them.  The scan
// code of an extended key is not taken for a typed character.
bool EscapeWaiting() {
  bool escape = false;
  while (video::KeyPressed()) {
    const uint8_t c = video::ReadKey();
    if (c == 0) {
      video::ReadKey();
    } else if (c == kEsc) {
      escape = true;
    }
  }
  return escape;
}

// Entries count from 1, and the size test keeps the index inside MatchList should the drawn count
// be larger. Stopping early leaves the lines already written in the target, which PrintTo closes.
void WriteList(const DirDatabase& db, const SearchQuery& query, dos::File& target) {
  const uint16_t count = run.settings.DrawnEntryCount;
  for (uint16_t i = 1; i <= count && i < run.MatchList.size(); ++i) {
    const std::string line =
        RenderEntry(ItemDatabase(db, i), query, run.MatchList[i],
                    {.graphics = run.settings.GraphicPaths != 0, .upperCase = run.settings.UpperCaseDisplay != 0}, i) +
                             "\r\n";
    size_t done = 0;
    // A short write counts as an error too: DOS reports a full disk by writing fewer bytes, not by
    // an error code.
    if (target.WriteText(line, done) != dos::kOk || done != line.size()) {
      ShowAndPause("Error writing ");
      return;
    }
    // EscapeWaiting stands first so that typed keys are consumed after the last line too; Esc
    // there is no abort, as the list is complete.
    if (EscapeWaiting() && i < count) {
      ShowAndPause("Aborted   ");
      // Drops the keys typed during the pause, so that they do not reach the window as commands.
      EscapeWaiting();
      return;
    }
  }
}

void PrintTo(const DirDatabase& db, const SearchQuery& query, const std::string& name) {
  // Stays 'Y' for a new file and for "prn", which go ahead without a question.
  uint8_t answer = 'Y';
  {
    // The block ends probe's life before Create is given the same name.
    dos::File probe;
    if (probe.Open(name, dos::Access::kRead) == dos::kOk && name != "prn") {
      video::GotoXY(1, run.CurLine);
      answer = AskKey("Overwrite?     ", 'Y');
    }
  }
  video::GotoXY(1, run.CurLine);
  if (answer == kEsc) return;

  dos::File target;
  if (target.Create(name) != dos::kOk) {
    ShowAndPause("Error opening ");
    return;
  }
  video::Write("Writing to    ");
  // Back to column 1, so that a message from WriteList overwrites "Writing to" and leaves the name
  // behind it.
  video::GotoXY(1, run.CurLine);
  WriteList(db, query, target);
  target.Close();
}

}  // namespace

void PrintCommand(const DirDatabase& db, const SearchQuery& query) {
  ClearCommandRow();
  video::Write("Print tree to: ");
  const std::optional<std::string> name = ReadName(kTargetCapacity);
  if (name && !name->empty()) PrintTo(db, query, *name);
  UseWindowColours();
}

}  // namespace kyp
