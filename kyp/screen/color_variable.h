// The pop-up colours the environment asks for.
#pragma once

namespace kyp {

// KYP_COLOR into the colours; ends the run with 12 when malformed.
void ReadColorVariable();

}  // namespace kyp
