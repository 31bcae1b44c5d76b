// The heap the allocator takes its blocks from: the library's own private heap
// on Windows, the C library's heap elsewhere.
#pragma once

#include <cstddef>

namespace lumo {

// Null when the heap cannot be created or has no room.
void* system_heap_alloc(size_t bytes);
void system_heap_free(void* block);

}  // namespace lumo
