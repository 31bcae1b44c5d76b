// Delivering frame bytes: from the ring when they are buffered, else straight
// from the disk into the caller's buffer.
#include <cstring>

#include "base/profiler_hooks.h"
#include "io/reader_internal.h"

namespace lumo::io_detail {
namespace {

// Moves the delivery point to `offset`. Called with the lock held, so no
// background read runs meanwhile.
void reposition(IoProvider* io, uint32_t offset) {
  const uint32_t buffered = load(io->buffered);
  if (offset > io->position && offset <= io->disk_position && offset - io->position <= buffered) {
    // Forward inside what the ring holds: drop the bytes in between.
    const uint32_t d = offset - io->position;
    io->position = offset;
    add(io, io->free, d);
    sub(io, io->buffered, d);
    uint32_t read_offset = load(io->read_offset) + d;
    if (read_offset >= io->ring_size) read_offset -= io->ring_size;
    store(io->read_offset, read_offset);
    return;
  }
  profiler_lock_trace("seek to new position", "");
  io->disk_position = offset;
  io->position = offset;
  store(io->free, io->ring_size);
  store(io->buffered, 0);
  store(io->read_offset, 0);
  io->write_pointer = io->ring_start;
}

// Copies what the ring holds, up to `*remaining` bytes, to `*dst`.
void drain(IoProvider* io, uint8_t** dst, uint32_t* remaining) {
  const uint32_t ring = io->ring_size;
  while (*remaining > 0) {
    uint32_t n = load(io->buffered);
    if (n == 0) break;
    if (n > *remaining) n = *remaining;
    const uint32_t read_offset = load(io->read_offset);
    if (read_offset >= ring || n > ring) break;  // cannot happen while the counters agree
    io->position += n;
    uint32_t piece = ring - read_offset;
    if (piece > n) piece = n;
    std::memcpy(*dst, io->ring_start + read_offset, piece);
    // A piece that ends the ring brings read_offset back to 0.
    if (piece == ring - read_offset) {
      sub(io, io->read_offset, read_offset);
    } else {
      add(io, io->read_offset, piece);
    }
    sub(io, io->buffered, piece);
    add(io, io->free, piece);
    if (piece < n) {
      std::memcpy(*dst + piece, io->ring_start, n - piece);
      add(io, io->read_offset, n - piece);
      sub(io, io->buffered, n - piece);
      add(io, io->free, n - piece);
    }
    *dst += n;
    *remaining -= n;
  }
}

}  // namespace

uint32_t read_frame(IoProvider* io, uint32_t frame, uint32_t offset, void* buffer, uint32_t bytes) {
  if (load(io->short_read)) return 0;
  if (frame <= 1) profiler_lock_trace("Start of file IO", "");
  profiler_zone_begin("Lumo IO active");
  const uint32_t start = clock_ms(io);
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  uint32_t remaining = bytes;
  bool locked = false;

  if (offset != LUMO_IO_CONTINUE && offset != io->position) {
    lock(io);
    locked = true;
    reposition(io, offset);
  }
  for (;;) {
    drain(io, &dst, &remaining);
    if (remaining == 0 || locked) break;
    // Waits for a background read in progress, which may bring the rest.
    profiler_lock_trace("wait on background", "");
    lock(io);
    locked = true;
    if (load(io->buffered) == 0) break;
  }

  if (remaining > 0) {
    if (io->wrapped) {
      owner_clear_more_loops(io);
      io->wrapped = 0;
    }
    profiler_zone_begin("blocking read");
    const uint32_t t0 = clock_ms(io);
    const uint32_t got =
        file_reader_disk().read_at(io->file, disk_offset(io, io->disk_position), dst, remaining);
    if (got < remaining) store(io->short_read, 1);
    if (io->throttle) io->throttle(io, got, t0);
    io->disk_position += got;
    io->position += got;
    stat_add(io->bytes_read_total, got);
    remaining -= got;
    const uint32_t end = clock_ms(io);
    stat_add(io->read_ms, end - t0);
    stat_add(io->frame_read_ms, end - start);
    profiler_zone_end();
  } else {
    stat_add(io->frame_read_ms, clock_ms(io) - start);
  }

  update_fill_target(io);
  if (locked) unlock(io);
  const uint32_t delivered = bytes - remaining;
  if (io->on_data) io->on_data(buffer, delivered);
  profiler_zone_end();
  return delivered;
}

}  // namespace lumo::io_detail
