#include <sys/mman.h>

#include "base/system_pages.h"

namespace lumo {

// Anonymous private mappings are zero pages until written. No
// MAP_NORESERVE: a size the system cannot back is refused here rather than
// failing later when the pages are touched.
void* system_pages_alloc(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void system_pages_free(void* block, size_t bytes) {
  if (block) munmap(block, bytes);
}

}  // namespace lumo
