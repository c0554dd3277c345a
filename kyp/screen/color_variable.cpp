/*
 * Takes the pop-up colours from KYP_COLOR into run.settings, background number first and
 * foreground second, and ends the run when either fails to convert, exceeds 16 or equals the
 * other.
 */
#include "kyp/screen/color_variable.h"

#include <string>

#include "kyp/base/parameters.h"
#include "kyp/base/report.h"
#include "kyp/base/run_state.h"
#include "platform/dos.h"

namespace kyp {

void ReadColorVariable() {
  std::string value = CutToCapacity(dos::GetEnvironment("KYP_COLOR"), kTextCapacity);
  if (value.empty()) return;
  size_t first = value.find_first_not_of(' ');
  value.erase(0, first == std::string::npos ? value.size() : first);
  size_t blank = value.find(' ');
  std::string_view rest = value;
  std::string_view background = blank == std::string::npos ? std::string_view() : rest.substr(0, blank);
  int64_t number = 0;
  bool ok = ConvertNumber(background, number);
  SettingsBlock& s = run.settings;
  if (ok) {
    s.BackgroundColor = static_cast<uint8_t>(number & 0xFF);
    // The slice begins at the blank itself: for "1 14" the background is "1" and the converter is
    // handed " 14" for the foreground.
    ok = ConvertNumber(rest.substr(blank, 99), number);
    if (ok) s.ForegroundColor = static_cast<uint8_t>(number & 0xFF);
  }
  if (!ok || s.ForegroundColor == s.BackgroundColor || s.ForegroundColor > 16 ||
      s.BackgroundColor > 16)
    ReportAndExit(ExitCode::kBadColor, "KYP_color specification is incorrect");
}

}  // namespace kyp
