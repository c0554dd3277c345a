// The signal of a write past the process's file size limit.
#pragma once

namespace dos::host {

// From now on such a write fails (HostError::kTooBig) instead of killing
// the run in the middle of a save.  Programs started from here get the
// signal's default back.
void IgnoreFileSizeSignal();

}  // namespace dos::host
