// Work done by a process of its own, so that nobody waits for it.
#pragma once

#include <functional>
#include <initializer_list>

#include "platform/posix/open_file.h"

namespace dos::host {

// Runs work in a copy of this process that holds nothing but the files
// named, is deaf to the terminal's signals and ends after the work; it stays
// in the run's process group, where a script can wait for it.  Returns at
// once: true when the copy was started, false when the work has not run.
bool RunDetached(std::initializer_list<const OpenFile*> keep, const std::function<void()>& work);

}  // namespace dos::host
