#include <cstdlib>

#include "kyp/driver/driver.h"
#include "platform/dos.h"

int main() {
  int code = 0;
  try {
    kyp::RunKyp();
  } catch (const dos::ProgramEnd& end) {
    code = end.code;
  }
  dos::HandOffDirectory();
  return code;
}
