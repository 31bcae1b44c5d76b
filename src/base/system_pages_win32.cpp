#include <windows.h>

#include "base/system_pages.h"

namespace lumo {

// Committed pages read as zero and take physical memory only when written;
// a size beyond what the system can commit is refused here.
void* system_pages_alloc(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void system_pages_free(void* block, size_t) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace lumo
