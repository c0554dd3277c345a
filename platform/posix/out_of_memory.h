// Memory that cannot be had: before main, where nothing could catch it, the
// program ends at once with its line; from main on, it throws, with a reserve
// given back so that the run can still end in order.
#pragma once

#include <string_view>

namespace dos::host {

// Installs the handler; line and code are those of the early end.  Ends the
// program at once when not even the reserve can be had.
void EndWhenMemoryRunsOut(std::string_view line, int code);

// From now on memory that runs out throws std::bad_alloc.
void MemoryRunsOutAsException();

}  // namespace dos::host
