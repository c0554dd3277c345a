#include "kyp-cfg/configurator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/settings_block.h"
#include "common/version.h"
#include "kyp-cfg/block_in_file.h"
#include "kyp-cfg/input_fields.h"
#include "kyp-cfg/kyp_executable.h"
#include "kyp-cfg/menu.h"
#include "kyp-cfg/menu_items.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kypcfg {
namespace {

// One run's target.  Global because Ctrl-C and the end of input leave from
// deep inside the input fields, through a plain function pointer.
struct Target {
  dos::File file;
  std::string path;
  int64_t time = 0;
  uint32_t offset = 0;
  kyp::SettingsBlock block;
  bool screenUsed = false;
  uint8_t startAttribute = 0x07;
};
std::unique_ptr<Target> target;

[[noreturn]] void End(ExitCode code) {
  if (target) {
    if (target->screenUsed) video::SetTextAttr(target->startAttribute);
    target->file.Close();
    target.reset();
  }
  dos::Terminate(static_cast<int>(code));
}

[[noreturn]] void Fail(ExitCode code, const std::string& message) {
  dos::WriteStdout(message + "\r\n");
  End(code);
}

void ScreenMessage(const std::string& text) {
  video::GotoXY(1, InputRow());
  video::ClrEol();
  video::Write(text + "\r\n");
}

// The menu, its input row and the longest help (five lines) need 80 x 24;
// it is shown whole or not at all, and a terminal made smaller under it ends
// the run unsaved.
constexpr const char* kTooSmallMessage =
    "kyp-cfg: terminal too small for the menu: it needs 80 columns and 24 rows";

bool MenuFits() { return video::VisibleColumns() >= 80 && video::VisibleRows() >= 24; }

void OnResize() {
  if (MenuFits()) return;
  video::Write("\r\n");
  Fail(ExitCode::kTooSmall, kTooSmallMessage);
}

// Ctrl-C in a field, or no key can ever come: leave the file as it was.
void NoPatchesMade() {
  ScreenMessage("No patches made");
  End(ExitCode::kNoPatches);
}

void WarnAboutOverrides() {
  const bool kyp = !dos::GetEnvironment("KYP").empty();
  const bool colour = !dos::GetEnvironment("KYP_COLOR").empty();
  if (!kyp && !colour) return;
  std::string text =
      "In order to let KYP perform as indicated above, \r\n"
      "you must disable your KYP setting(s) by entering\r\n"
      "\r\n";
  // As the shell takes it: its variables are told apart by case.
  if (kyp) text += "   unset " + dos::EnvironmentName("KYP") + "\r\n";
  if (colour) text += "   unset " + dos::EnvironmentName("KYP_COLOR") + "\r\n";
  dos::WriteStdout(text);
}

[[noreturn]] void Save(Target& t) {
  if (!WriteSettingsBlock(t.file, t.offset, t.block.Encode()))
    Fail(ExitCode::kFileError, "Error writing " + t.path + " : configuration canceled");
  ScreenMessage("Patches have been made to " + t.path);
  video::SetTextAttr(t.startAttribute);
  WarnAboutOverrides();
  t.file.SetTime(t.time);
  End(ExitCode::kDone);
}

// The words a Unix user types for help and version; nothing else on the
// command line counts.
void AnswerHelpOrVersion() {
  bool help = false, version = false;
  for (const std::string& word : dos::CommandWords()) {
    help = help || word == "--help" || word == "-h";
    version = version || word == "--version";
  }
  if (help) {
    dos::WriteStdout(
        "Usage: kyp-cfg\r\n"
        "Changes the built-in defaults of KYP inside its executable: finds kyp (the\r\n"
        "file named by KYP_EXE, else in the current directory, then along PATH),\r\n"
        "shows its settings as a numbered menu and writes them back with item 0.\r\n"
        "  --help     show this text\r\n"
        "  --version  show the version\r\n");
  } else if (version) {
    dos::WriteStdout("KYP-CFG " + std::string(kyp::kVersion) + "\r\n");
  } else {
    return;
  }
  End(ExitCode::kDone);
}

}  // namespace

void RunConfigurator() {
  AnswerHelpOrVersion();
  target = std::make_unique<Target>();
  Target& t = *target;

  t.path = FindKypExecutable();
  if (t.path.empty() || t.file.Open(t.path, dos::Access::kReadWrite) != dos::kOk)
    Fail(ExitCode::kNotFound, "KYP.EXE could not be found/opened");
  if (t.file.GetTime(t.time) != dos::kOk) Fail(ExitCode::kFileError, "Error reading " + t.path);

  std::array<uint8_t, kyp::kSettingsBlockSize> bytes{};
  switch (ReadSettingsBlock(t.file, t.offset, bytes)) {
    case BlockSearch::kFound: break;
    case BlockSearch::kReadError: Fail(ExitCode::kFileError, "Error reading " + t.path);
    case BlockSearch::kNoSignature: Fail(ExitCode::kDone, t.path + " can not be configured by " + dos::OwnProgramPath());
  }
  if (!kyp::HasValidityMarker(bytes))
    Fail(ExitCode::kDone, t.path + " can not be configured by " + dos::OwnProgramPath());
  t.block = kyp::SettingsBlock::Decode(bytes);

  // The menu needs keys; without a terminal it could never end.
  if (!video::HaveTerminal()) Fail(ExitCode::kNoPatches, "kyp-cfg: no terminal");
  if (!MenuFits()) Fail(ExitCode::kTooSmall, kTooSmallMessage);
  video::SetResizeHandler(OnResize);
  video::SetEndOfInputHandler(NoPatchesMade);
  dos::CatchInterrupts([](int) { NoPatchesMade(); }, "No patches made", static_cast<int>(ExitCode::kNoPatches));
  t.startAttribute = video::TextAttr();
  t.screenUsed = true;

  for (;;) {
    DrawMenu(t.block, t.path);
    uint8_t choice = 0;
    NumberField("Your choice ", choice, kLastItem, NoPatchesMade);
    if (choice == kSaveItem) Save(t);
    PerformItem(choice, t.block, NoPatchesMade);
  }
}

}  // namespace kypcfg
