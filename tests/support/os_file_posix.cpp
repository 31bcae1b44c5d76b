/*
 * POSIX versions of the test handle helpers. A descriptor travels widened to intptr_t and is cast
 * back to int for each system call, so -1 from open stays the failure value callers test for.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "support/os_file.h"

namespace lumo::test {

intptr_t os_open_read(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }

bool os_seek(intptr_t file, int64_t position) {
  // Success means lseek landed exactly at the requested position. For a non-negative position, a
  // failed lseek returns -1 and so fails the comparison.
  return ::lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET) == position;
}

// F_GETFD fails with -1 on a descriptor that is not open, so any flags value counts as open.
bool os_is_open(intptr_t file) { return ::fcntl(static_cast<int>(file), F_GETFD) != -1; }

void os_close(intptr_t file) { ::close(static_cast<int>(file)); }

size_t os_open_handle_count() {
  size_t n = 0;
  // Each entry of /proc/self/fd is one open descriptor. The iterator holds the directory open
  // while listing, so its own descriptor can appear too.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace lumo::test
