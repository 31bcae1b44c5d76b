/*
 * Holds the disk every reader uses, which tests may replace; while none is set, reads use the
 * system disk.
 */
#include <atomic>

#include "io/disk.h"

namespace lumo {
namespace {

std::atomic<const DiskOps*> g_disk{nullptr};

}  // namespace

void file_reader_set_disk(const DiskOps* disk) { g_disk.store(disk); }

const DiskOps& file_reader_disk() {
  const DiskOps* disk = g_disk.load(std::memory_order_acquire);
  return disk ? *disk : system_disk();
}

}  // namespace lumo
