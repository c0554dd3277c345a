// The settings block as it stands in KYP's own executable file.
#pragma once

#include "common/settings_block.h"

namespace kyp {

// Decodes the block loaded with the program (the bytes KYP-CFG patches).
SettingsBlock LoadedSettingsBlock();

}  // namespace kyp
