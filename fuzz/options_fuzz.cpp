// The command tail, KYP and KYP_color through the option search, the scan
// words, the host call check, the database location and the number rule.
// Input: command tail, KYP and KYP_color separated by 0 bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "kyp/database/dir_database.h"
#include "kyp/driver/driver.h"
#include "kyp/driver/options.h"
#include "kyp/screen/color_variable.h"
#include "platform/dos.h"

namespace {

// Receives what the program writes to standard output, so that the catch block can compare the
// message before an early end.
std::string g_out;
kyp::DirDatabase g_db;  // the run's database, fresh for each input

using kypfuzz::Check;

// Cuts off the text before the next 0 byte and moves rest behind it. Without a 0 byte the whole
// rest is the field and later calls give empty ones: "a\0b" yields "a", "b", "".
std::string_view Field(std::string_view& rest) {
  const size_t end = rest.find('\0');
  std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return field;
}

// An accepted number must lie from -4294967296 to 4294967295; refused text is not checked further.
void NumberRule(std::string_view text) {
  int64_t n = 0;
  if (kyp::ConvertNumber(text, n)) Check(n >= -(int64_t{1} << 32) && n <= 0xFFFFFFFFLL);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kypfuzz::StartOnTemporaryDrive();
  dos::CaptureStdout(&g_out);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string tail(Field(rest));
  const std::string kyp(Field(rest));
  const std::string color(Field(rest));
  NumberRule(tail);
  NumberRule(color);

  // Run state and database are global, so they start afresh here; otherwise an input's result
  // would depend on the inputs before it.
  kyp::ResetRunState();
  g_db = kyp::DirDatabase();
  kyp::run.StartDir = "c:\\";
  kyp::run.CurrentDirKey = "c:\\";
  g_out.clear();
  setenv("KYP", kyp.c_str(), 1);
  setenv("KYP_COLOR", color.c_str(), 1);
  try {
    kyp::run.CommandTail = kyp::CutToCapacity(tail, kyp::kCommandTailCapacity);
    kyp::run.EnvironmentLine = kyp::CutToCapacity(dos::GetEnvironment("KYP"), kyp::kPathCapacity);
    for (char& c : kyp::run.EnvironmentLine)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    kyp::ApplyDefaultCommandLineOption();
    kyp::run.ScanCommand = kyp::FindScanCommand(kyp::run.CommandTail);
    kyp::ParseOptions(kyp::run.CommandTail);
    kyp::CheckHostCall();
    kyp::ParseOptions(kyp::run.EnvironmentLine);
    Check(kyp::run.CommandTail.size() <= kyp::kCommandTailCapacity);
    Check(kyp::run.settings.HistorySize % 5 == 0 && kyp::run.settings.HistorySize <= 95);
    const int count = kyp::ParameterCount(kyp::run.CommandTail);
    // Goes one past the count: with two parameters, 1 and 2 must be non-empty and 3 empty.
    for (int i = 1; i <= count + 1; ++i) {
      const std::string p = kyp::Parameter(kyp::run.CommandTail, i);
      Check(i <= count ? !p.empty() : p.empty());
      const size_t at = kyp::ParameterPosition(kyp::run.CommandTail, i);
      // A quoted word (an argument that holds blanks) stands there with its
      // quotes, a quote in it doubled.
      const std::string_view tail = kyp::run.CommandTail;
      // The parameter x "y" is looked for as "x ""y""".
      std::string quoted = "\"";
      for (char c : p) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      quoted += '"';
      // Positions count from 1. The test for at least 1 comes first, because 0 - 1 would wrap and
      // make substr throw.
      if (i <= count)
        Check(at >= 1 && (tail.substr(at - 1, p.size()) == p || tail.substr(at - 1, quoted.size()) == quoted));
    }
    kyp::LocateDatabase(g_db);
    Check(!g_db.DatabasePath.empty() && g_db.DatabasePath.size() <= kyp::kPathCapacity);
    kyp::ReadColorVariable();
    Check(kyp::run.settings.BackgroundColor <= 16 && kyp::run.settings.ForegroundColor <= 16);
    // Removing the first parameter must lower the count by exactly one; an empty tail stays at 0.
    if (count > 0) kyp::RemoveParameter(kyp::run.CommandTail, 1);
    Check(kyp::ParameterCount(kyp::run.CommandTail) == (count > 0 ? count - 1 : 0));
  } catch (const dos::ProgramEnd& end) {
    // The one early end accepted is the colour complaint with code 12; another code or text traps.
    Check(end.code == 12);
    Check(g_out == "KYP: KYP_color specification is incorrect\n");
  }
  return 0;
}
