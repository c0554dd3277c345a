// Memory about to be filled, made resident in one call rather than by a
// page fault for each of its pages.
#pragma once

#include <cstddef>

namespace dos::host {

// Where the host can; the bytes stay as they are.
void MakeResident(void* start, size_t bytes);

}  // namespace dos::host
