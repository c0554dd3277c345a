// Alt-E: the configured program started on the highlighted directory.
#include <string>

#include "kyp/base/run_state.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/window_commands.h"
#include "kyp/window/window_keys.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {

// The setting is stored padded with blanks, which no file name holds; the
// name is tried as it stands first and then without them.
std::string ProgramName() {
  std::string name = run.settings.ExternalProgram.Text();
  if (!dos::FindProgram(name).empty()) return name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return dos::FindProgram(name).empty() ? std::string() : name;
}

// The first "%dir%" stands for the highlighted path; the blanks of the
// setting go along.
std::string ParameterLine() {
  std::string parameters = run.settings.ExternalParameters.Text();
  const size_t at = parameters.find("%dir%");
  if (at != std::string::npos) parameters.replace(at, 5, run.CommandPath);
  return parameters;
}

constexpr std::string_view kGoOnPrompt = "[press a key]";

// What the program printed on the normal screen stays there until the user
// has read it; the window then comes back over it.  The prompt goes once
// its key came, so that no screen asks for a key while the window waits.
void WaitForTheUser() {
  video::Write("\r\n" + std::string(kGoOnPrompt));
  do {
    (void)video::ReadKey();
  } while (video::KeyPressed());
  video::Write("\r");
  video::ClrEol();
}

}  // namespace

WindowOutcome ExternalProgramCommand() {
  ClosePopup();
  const std::string program = ProgramName();
  // A program that cannot be found or started is skipped without a word.
  if (!program.empty() && dos::Execute(program, ParameterLine())) WaitForTheUser();
  run.EntryCursorX = video::WhereX();
  run.EntryCursorY = video::WhereY();
  video::SetCursorShape(kHiddenCursor);
  return WindowOutcome::kRedraw;
}

}  // namespace kyp
