// Helpers shared by the operations of the built-in reader.
#pragma once

#include <atomic>
#include <cstdint>

#include "io/disk.h"
#include "io/file_reader.h"

namespace lumo::io_detail {

// The operations the open installs.
uint32_t read_header(IoProvider* io, uint32_t offset, void* buffer, uint32_t bytes);
uint32_t read_frame(IoProvider* io, uint32_t frame, uint32_t offset, void* buffer, uint32_t bytes);
uint32_t buffer_size(IoProvider* io, uint32_t wanted);
void set_buffer(IoProvider* io, void* buffer, uint32_t bytes, uint32_t file_size);
int32_t background_read(IoProvider* io);
void close(IoProvider* io);
uint32_t control(IoProvider* io, uint32_t flags);

// Milliseconds from the core's clock, or a monotonic clock of our own.
uint32_t clock_ms(const IoProvider* io);
uint32_t fallback_clock_ms();

inline void lock(IoProvider* io) {
  if (io->lock) io->lock(io);
}
inline void unlock(IoProvider* io) {
  if (io->unlock) io->unlock(io);
}

// `buffered`, `free` and `read_offset` change on two threads: the decoding
// thread drains the ring without the lock while a background read fills it.
// The flags both threads look at (`short_read`, `suspended`, `decoder_busy`)
// go through the same accessors.
inline uint32_t load(const uint32_t& field) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(field)).load(std::memory_order_acquire);
}
// Adds modulo 2^32 (the core's service takes a signed amount).
inline void add(IoProvider* io, uint32_t& field, uint32_t amount) {
  if (io->atomic_add) {
    io->atomic_add(reinterpret_cast<volatile int32_t*>(&field), static_cast<int32_t>(amount));
  } else {
    std::atomic_ref<uint32_t>(field).fetch_add(amount, std::memory_order_acq_rel);
  }
}
inline void sub(IoProvider* io, uint32_t& field, uint32_t amount) { add(io, field, 0u - amount); }
inline void store(uint32_t& field, uint32_t value) {
  std::atomic_ref<uint32_t>(field).store(value, std::memory_order_release);
}

// The statistics counters grow on whichever thread reads (the decoding
// thread's frame reads, the IO thread's frame and background reads) while the
// core reads them at each frame end. They order nothing, so relaxed suffices.
inline void stat_add(uint32_t& field, uint32_t amount) {
  std::atomic_ref<uint32_t>(field).fetch_add(amount, std::memory_order_relaxed);
}
inline void stat_raise(uint32_t& field, uint32_t value) {
  std::atomic_ref<uint32_t> ref(field);
  uint32_t seen = ref.load(std::memory_order_relaxed);
  while (seen < value && !ref.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Bytes of the Lumo file from `position` to its end; 0 past the end, which a
// bad frame offset can cause.
inline uint32_t bytes_left(const IoProvider* io, uint32_t position) {
  return position < io->file_size ? io->file_size - position : 0;
}

// fill_target once a frame read is done: the ring counts as full when less
// than one more block could be added.
inline void update_fill_target(IoProvider* io) {
  uint32_t target = bytes_left(io, io->position);
  if (target > io->ring_size) target = io->ring_size;
  const uint32_t buffered = load(io->buffered);
  if (static_cast<uint64_t>(target) < static_cast<uint64_t>(buffered) + kIoBlockSize)
    target = buffered;
  store(io->fill_target, target);
}

// Owner access (installed by the core).
const FileReaderOwnerAccess* owner_access();
bool owner_more_loops(IoProvider* io);
void owner_clear_more_loops(IoProvider* io);
uint32_t owner_first_frame_entry(IoProvider* io);

// Absolute position in the disk file of a position in the Lumo file.
inline int64_t disk_offset(const IoProvider* io, uint32_t position) {
  return io->base_offset + static_cast<int64_t>(position);
}

}  // namespace lumo::io_detail
