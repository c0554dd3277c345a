/*
 * Stores the command line in the platform layer before the configurator starts.
 */
#include "kyp-cfg/configurator.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::SetArguments(argc, argv);
  kypcfg::RunConfigurator();
}
