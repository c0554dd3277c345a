// KYP-CFG: finds KYP's executable, edits its settings block through a menu
// and writes it back.
#pragma once

namespace kypcfg {

[[noreturn]] void RunConfigurator();

}  // namespace kypcfg
