// Automatic addition of the start directory when the database lacks it.
#pragma once

namespace kyp {

void AutoScan();

}  // namespace kyp
