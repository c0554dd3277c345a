#include "platform/posix/out_of_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/posix/write_all.h"

namespace dos::host {
namespace {

// Room for the exception itself and for what the run does on its way out
// (the normal screen, its message, the shell hand-off).
constexpr size_t kReserveSize = 32 * 1024;
void* reserve = nullptr;

char line[160] = {};
size_t lineLength = 0;
int endCode = 0;
bool throwing = false;

// No allocation here: the handler runs where memory has run out.
void OnOutOfMemory() {
  if (throwing) {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
  }
  (void)WriteAll(STDOUT_FILENO, std::string_view(line, lineLength));
  _exit(endCode);
}

}  // namespace

void EndWhenMemoryRunsOut(std::string_view text, int code) {
  lineLength = std::min(text.size(), sizeof line);
  std::memcpy(line, text.data(), lineLength);
  endCode = code;
  reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) OnOutOfMemory();
  std::set_new_handler(OnOutOfMemory);
}

void MemoryRunsOutAsException() { throwing = true; }

}  // namespace dos::host
