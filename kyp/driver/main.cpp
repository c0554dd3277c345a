#include <new>

#include "kyp/base/report.h"
#include "kyp/driver/driver.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace {

// Memory that runs out: error 203, also in the static initializers that run
// before main (the run state's buffers), which nothing could catch.  This
// one runs before all of them.
struct OutOfMemoryBeforeMain {
  OutOfMemoryBeforeMain() { dos::EndWhenMemoryRunsOut("KYP: error 203\n", 203); }
};
__attribute__((init_priority(101))) const OutOfMemoryBeforeMain outOfMemoryBeforeMain;

// A signal that stops the run ends it as an interrupted run: no change is
// left half done, and the shell stays where it was.
void Interrupted(int signal) {
  const int code = static_cast<int>(kyp::ExitCode::kInterrupted) + signal;
  kyp::ReportAndExit(static_cast<kyp::ExitCode>(code), "interrupted");
}

// The shell could not be told the new directory, so it stays: a run that
// would have succeeded ends as one whose change failed.
int HandOffFailed(int code) {
  const auto end = static_cast<kyp::ExitCode>(code);
  return end == kyp::ExitCode::kSuccess || end == kyp::ExitCode::kReadOnly ? static_cast<int>(kyp::ExitCode::kNotFound)
                                                                          : code;
}

}  // namespace

int main(int argc, char** argv) {
  dos::MemoryRunsOutAsException();
  dos::SetArguments(argc, argv);
  // Every end of the run hands the final directory to the shell.
  dos::HandOffOnTerminate(true, HandOffFailed);
  dos::CatchInterrupts(Interrupted, "KYP: interrupted");
  int code = 0;
  const char* report = "";
  try {
    kyp::RunKyp();
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had ends the run as DOS reported it: error 203.
    code = 203;
    report = "KYP: error 203\r\n";
  } catch (...) {
    code = 255;
    report = "KYP: internal error\r\n";
  }
  // Out of memory the report and the hand-off may fail in turn; the exit
  // code says what happened all the same.
  try {
    video::ShowNormalScreen();
    dos::WriteStdout(report);
  } catch (...) {
  }
  // Also after a failure: the shell goes where the program really is.
  try {
    if (!dos::HandOffDirectory()) code = HandOffFailed(code);
  } catch (...) {
  }
  return code;
}
