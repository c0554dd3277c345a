#include "kyp-cfg/configurator.h"

int main() { kypcfg::RunConfigurator(); }
