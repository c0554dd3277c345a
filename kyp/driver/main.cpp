#include <new>

#include "kyp/driver/driver.h"
#include "platform/dos.h"
#include "platform/screen.h"

int main() {
  // Every end of the run hands the final directory to the shell.
  dos::HandOffOnTerminate(true);
  int code = 0;
  try {
    kyp::RunKyp();
  } catch (const std::bad_alloc&) {
    video::ShowNormalScreen();
    // Memory that cannot be had ends the run as DOS reported it: error 203.
    dos::WriteStdout("KYP: error 203\r\n");
    code = 203;
  } catch (...) {
    video::ShowNormalScreen();
    dos::WriteStdout("KYP: internal error\r\n");
    code = 255;
  }
  // Also after a failure: the shell goes where the program really is.
  dos::HandOffDirectory();
  return code;
}
