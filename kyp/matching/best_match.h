// The search: turn a fragment into candidates and change to the best one.
#pragma once

namespace kyp {

void ChangeToBestMatch();

}  // namespace kyp
