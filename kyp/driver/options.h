// Options of the command line and of the environment variable KYP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kyp/base/run_state.h"

namespace kyp {

// Finds "/word" in text, applies it to value (255 = one-shot: becomes
// modulus) and cuts it out with its digit.  False when absent.
bool FindOption(std::string_view word, std::string& text, uint8_t& value, uint8_t modulus);
// Applies every option from "/local" to "/reverse", each as often as given.
void ParseOptions(std::string& text);
// "/0" in EnvironmentLine, then in CommandTail: cycles DefaultCommandLine
// through blank, '*' and HistoryChar.  Returns the new character.
uint8_t ApplyDefaultCommandLineOption();
// The first scan command word of text in table order (cut out), or
// ScanCommandCode::kNoScan.
ScanCommandCode FindScanCommand(std::string& text);
// "/x N" in CommandTail: sets run.HostCall and the host's window settings.
void CheckHostCall();

}  // namespace kyp
