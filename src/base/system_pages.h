// Zero-filled memory straight from the operating system. The pages cost
// nothing until they are written, so that a large block that is only partly
// used (decoded planes of a huge picture that never gets decoded) does not
// commit memory. One implementation per platform, in its own file.
#pragma once

#include <cstddef>

namespace lumo {

// At least `bytes` bytes of zeroed, page-aligned memory; null when the
// system refuses.
void* system_pages_alloc(size_t bytes);
// Returns a block of system_pages_alloc with the size it was asked for.
void system_pages_free(void* block, size_t bytes);

}  // namespace lumo
