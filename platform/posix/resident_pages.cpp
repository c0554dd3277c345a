#include "platform/posix/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace dos::host {

void MakeResident(void* start, size_t bytes) {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (bytes == 0 || page == 0 || (page & (page - 1)) != 0) return;
  // The whole pages that hold the block: the rest of them is this
  // process's memory too, and nothing in it is written.
  const auto first = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
  // An older kernel refuses the advice; the pages then come one by one.
  (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace dos::host
