/*
 * With SIGXFSZ ignored, an oversized write returns EFBIG to its caller.
 */
#include "platform/posix/file_size_signal.h"

#include <csignal>

namespace dos::host {

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace dos::host
