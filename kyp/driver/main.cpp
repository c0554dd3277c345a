#include <new>

#include "kyp/driver/driver.h"
#include "platform/dos.h"

int main() {
  int code = 0;
  try {
    kyp::RunKyp();
  } catch (const dos::ProgramEnd& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had ends the run as DOS reported it: error 203.
    dos::WriteStdout("KYP: error 203\r\n");
    code = 203;
  } catch (...) {
    dos::WriteStdout("KYP: internal error\r\n");
    code = 255;
  }
  // Also after a failure: the shell goes where the program really is.
  dos::HandOffDirectory();
  return code;
}
