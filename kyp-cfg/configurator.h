// KYP-CFG: finds KYP's executable, edits its settings block through a menu
// and writes it back.
#pragma once

namespace kypcfg {

// What KYP-CFG ends with; the numbers are what shells and scripts see.
enum class ExitCode : int {
  kDone = 0,         // saved; or help, the version, a KYP it cannot configure
  kNotFound = 1,     // KYP.EXE could not be found or opened
  kFileError = 2,    // reading or writing KYP.EXE failed
  kNoPatches = 3,    // left unsaved: Ctrl-C, no terminal, no more keys
  kTooSmall = 7,     // the terminal cannot show the menu
};

[[noreturn]] void RunConfigurator();

}  // namespace kypcfg
