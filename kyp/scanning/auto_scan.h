// Automatic addition of the start directory when the database lacks it.
#pragma once

namespace kyp {

// False when it left the database as it was.
bool AutoScan();

}  // namespace kyp
