#include "kyp-cfg/configurator.h"
#include "platform/dos.h"

int main() {
  int code = 0;
  try {
    kypcfg::RunConfigurator();
  } catch (const dos::ProgramEnd& end) {
    code = end.code;
  }
  return code;
}
