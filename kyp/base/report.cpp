#include "kyp/base/report.h"

#include <string>

#include "kyp/base/change_directory.h"
#include "kyp/base/letter_case.h"
#include "kyp/base/run_state.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {
EndOfRunHook endOfRun = nullptr;
}  // namespace

void SetEndOfRunHook(EndOfRunHook hook) { endOfRun = hook; }

void ReportAndExit(ExitCode code, std::string_view message) {
  // A save may find the file newer and make the end read-only.
  const std::optional<std::string> notWritten = endOfRun ? endOfRun() : std::nullopt;
  // Whole: a message names at most two paths, and a cut one names neither.
  std::string text(message);
  const bool readOnlyEnd = code == ExitCode::kSuccess && notWritten;
  if (readOnlyEnd) text = *notWritten + " is readonly; changes not written";
  video::ShowNormalScreen();
  if (!text.empty()) {
    std::string line;
    if (code == ExitCode::kDirectoryPrinted) {
      line = run.settings.UpperCaseDisplay ? Upper(text) : text;
    } else {
      line = "KYP: " + text;
    }
    line += "\r\n";
    dos::WriteStdout(line);
  }
  if (code != ExitCode::kSuccess && !run.StartDir.empty())
    (void)ChangeDriveAndDirectory(run.StartDir);
  // Only the console's attribute state: the terminal is not woken up, so a
  // run that never drew anything leaves it alone.
  video::SetTextAttr(run.StartAttribute);
  dos::Terminate(static_cast<int>(readOnlyEnd ? ExitCode::kReadOnly : code));
}

void ReportDirectory(std::string_view path) {
  if (path.empty()) ReportAndExit(ExitCode::kNotFound, kStartHasNoName);
  ReportAndExit(ExitCode::kDirectoryPrinted, path);
}

void FailUnchecked(uint16_t error, std::string_view what) {
  std::string line = "KYP: error " + std::to_string(error);
  if (!what.empty()) line += " " + std::string(what);
  if (endOfRun) (void)endOfRun();
  video::ShowNormalScreen();
  dos::WriteStdout(line + "\r\n");
  // The exit code must say failure even when the number wraps to 0.
  const int code = error & 0xFF;
  dos::Terminate(code == 0 ? 255 : code);
}

}  // namespace kyp
