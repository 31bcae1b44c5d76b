#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "io/disk.h"

namespace lumo {
namespace {

intptr_t posix_open(const char* name) {
  if (!name) return -1;
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

void posix_close(intptr_t file) { ::close(static_cast<int>(file)); }

int64_t posix_tell(intptr_t file) {
  const off_t pos = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

uint32_t posix_read_at(intptr_t file, int64_t position, void* buffer, uint32_t bytes) {
  if (position < 0) return 0;
  uint32_t done = 0;
  // pread may return less than asked before the end of the file; only a 0 or an
  // error ends the request early.
  while (done < bytes) {
    const ssize_t n = ::pread(static_cast<int>(file), static_cast<char*>(buffer) + done,
                              bytes - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

constexpr DiskOps kPosixDisk{posix_open, posix_close, posix_tell, posix_read_at};

}  // namespace

const DiskOps& system_disk() { return kPosixDisk; }

}  // namespace lumo
