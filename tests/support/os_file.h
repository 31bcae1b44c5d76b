// The operating system's own file handles (descriptors on POSIX, handles on
// Windows) as the reader's caller-handle open takes them, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumo::test {

// Opens an existing file for reading; -1 on failure.
intptr_t os_open_read(const std::string& path);
// Moves the handle's own file position.
bool os_seek(intptr_t file, int64_t position);
// Whether the handle is still open.
bool os_is_open(intptr_t file);
void os_close(intptr_t file);
// Files (and, on Windows, other handles) the process holds open now.
size_t os_open_handle_count();

}  // namespace lumo::test
