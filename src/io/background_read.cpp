// One step of read-ahead: fills the next block of the ring. Runs on the IO
// thread, and on the caller's thread during the open's initial fill.
#include "base/profiler_hooks.h"
#include "io/reader_internal.h"

namespace lumo::io_detail {
namespace {

// The player is about to loop: read a few bytes just before frame 1 so that the
// seek back finds them in the operating system's cache. The ring is left alone.
void warm_file_start(IoProvider* io) {
  profiler_zone_begin("Lumo seek back to start window");
  io->wrapped = 1;
  owner_clear_more_loops(io);
  uint8_t scratch[32];
  int64_t at =
      disk_offset(io, owner_first_frame_entry(io) & ~1u) - static_cast<int64_t>(sizeof scratch);
  if (at < 0) at = 0;
  profiler_lock_trace("seek to file start", "");
  io->disk_busy = 1;
  if (file_reader_disk().read_at(io->file, at, scratch, sizeof scratch) < sizeof scratch) {
    store(io->short_read, 1);
  }
  io->disk_busy = 0;
  profiler_zone_end();
}

}  // namespace

int32_t background_read(IoProvider* io) {
  if (load(io->short_read) || load(io->suspended)) return 0;
  if (!io->try_lock || !io->try_lock(io)) {
    if (io->wait_unlocked) io->wait_unlocked(io);
    return -1;
  }
  const uint32_t remaining = bytes_left(io, io->disk_position);
  if (remaining == 0 && !io->wrapped && owner_more_loops(io)) warm_file_start(io);

  uint32_t n = 0;
  if (load(io->free) < kIoBlockSize || remaining == 0) {
    store(io->fill_target, load(io->buffered));
  } else {
    const uint32_t chunk = remaining < kIoBlockSize ? remaining : kIoBlockSize;
    const uint32_t t0 = clock_ms(io);
    const uint32_t busy_before = load(io->decoder_busy);
    // After a repositioning the first block starts where the file position
    // falls inside it, so that later reads are block-aligned on the disk. The
    // last piece of the file goes to the start of its block instead.
    uint32_t skip = io->disk_position % kIoBlockSize;
    if (skip > chunk || chunk == remaining) skip = 0;
    if (skip) add(io, io->read_offset, skip);
    if (io->wrapped) {
      owner_clear_more_loops(io);
      io->wrapped = 0;
    }
    profiler_zone_begin("doing background read");
    io->disk_busy = 1;
    n = file_reader_disk().read_at(io->file, disk_offset(io, io->disk_position),
                                   io->write_pointer + skip, chunk - skip);
    io->disk_busy = 0;
    profiler_zone_end();
    if (io->throttle) io->throttle(io, n, t0);
    if (n < chunk - skip) store(io->short_read, 1);
    if (n > 0) {
      stat_add(io->bytes_read_total, n);
      io->disk_position += n;
      io->write_pointer += kIoBlockSize;
      if (io->write_pointer >= io->ring_end) io->write_pointer = io->ring_start;
      sub(io, io->free, n);
      add(io, io->buffered, n);
      const uint32_t buffered = load(io->buffered);
      stat_raise(io->max_buffered, buffered);
      const uint32_t took = clock_ms(io) - t0;
      stat_add(io->read_ms, took);
      stat_add(!busy_before && !load(io->decoder_busy) ? io->idle_read_ms : io->busy_read_ms, took);
    }
  }
  unlock(io);
  return static_cast<int32_t>(n);
}

}  // namespace lumo::io_detail
