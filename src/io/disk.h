// The disk access of the file reader. Every read names its absolute position, so
// no seek state is shared between the decoding thread and the IO thread.
#pragma once

#include <cstdint>

namespace lumo {

struct DiskOps {
  // Opens an existing file read-only for sequential reading; -1 on failure.
  // The name is UTF-8 (on Windows also any name in the ANSI code page).
  intptr_t (*open)(const char* name);
  void (*close)(intptr_t file);
  // Current position of the file; -1 when it cannot be told.
  int64_t (*tell)(intptr_t file);
  // Reads up to `bytes` at `position`; fewer only at the end of the file or on
  // an error.
  uint32_t (*read_at)(intptr_t file, int64_t position, void* buffer, uint32_t bytes);
};

// The operating system's files (POSIX or Windows, chosen by the build).
const DiskOps& system_disk();

// The disk every reader uses; null restores the system disk. Meant for tests,
// which replace it before opening a reader.
void file_reader_set_disk(const DiskOps* disk);
const DiskOps& file_reader_disk();

}  // namespace lumo
