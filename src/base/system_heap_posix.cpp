/*
 * Backs the allocator's heap with the C library's malloc and free.
 */
#include <cstdlib>

#include "base/system_heap.h"

namespace lumo {

void* system_heap_alloc(size_t bytes) { return std::malloc(bytes); }
void system_heap_free(void* block) { std::free(block); }

}  // namespace lumo
