// Open, close, sizing and control of the built-in reader.
#include <atomic>
#include <chrono>

#include "base/profiler_hooks.h"
#include "io/reader_internal.h"

namespace lumo {
namespace io_detail {
namespace {

// One table for the whole process. file_reader_set_owner_access publishes it with release and
// owner_access reads it with acquire, so a thread that sees the pointer also sees the table's
// entries.
std::atomic<const FileReaderOwnerAccess*> g_owner_access{nullptr};

}  // namespace

const FileReaderOwnerAccess* owner_access() {
  return g_owner_access.load(std::memory_order_acquire);
}

// False without an owner, a table or a flags entry. Each owner helper here checks all three, so a
// reader working before the core installs its table sees no loop flag and clears nothing.
bool owner_more_loops(IoProvider* io) {
  const FileReaderOwnerAccess* access = owner_access();
  return io->owner && access && access->flags && (access->flags(io->owner) & kIoOwnerMoreLoops);
}

void owner_clear_more_loops(IoProvider* io) {
  const FileReaderOwnerAccess* access = owner_access();
  if (io->owner && access && access->clear_flags) access->clear_flags(io->owner, kIoOwnerMoreLoops);
}

// 0 when there is no owner, table or entry; warm_file_start masks bit 0 off the entry to get the
// offset of frame 1.
uint32_t owner_first_frame_entry(IoProvider* io) {
  const FileReaderOwnerAccess* access = owner_access();
  if (io->owner && access && access->first_frame_entry) return access->first_frame_entry(io->owner);
  return 0;
}

// A steady clock's milliseconds cut to 32 bits, so the value wraps; callers only take differences
// by unsigned subtraction, which stay right across the wrap.
uint32_t fallback_clock_ms() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t clock_ms(const IoProvider* io) { return io->clock ? io->clock() : fallback_clock_ms(); }

uint32_t buffer_size(IoProvider*, uint32_t wanted) {
  // The file's peak data rate can ask for anything; keep the answer a whole
  // number of blocks plus the slack that still fits 32 bits.
  constexpr uint64_t kLargestRing = (0xFFFFFFFFull - kIoRingAlign) / kIoBlockSize * kIoBlockSize;
  // Rounds up to whole blocks: wanted 300000 gives 3 blocks = 393216, plus 4096 of alignment slack
  // = 397312. Wanted 0 gives 4096, which is raised to kIoMinBufferSize (266240).
  uint64_t ring = (static_cast<uint64_t>(wanted) + kIoBlockSize - 1) / kIoBlockSize * kIoBlockSize;
  if (ring > kLargestRing) ring = kLargestRing;
  const uint64_t size = ring + kIoRingAlign;
  return size < kIoMinBufferSize ? kIoMinBufferSize : static_cast<uint32_t>(size);
}

void set_buffer(IoProvider* io, void* buffer, uint32_t bytes, uint32_t file_size) {
  lock(io);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t end = begin + bytes;
  // Aligns the ring start up to 4096 and keeps only whole blocks after it: a buffer at 0x1010 of
  // 397312 bytes starts at 0x2000, leaving 393232 bytes, so 3 blocks (393216). A null buffer, or
  // one too small once aligned, leaves an empty ring.
  const uintptr_t start = (begin + kIoRingAlign - 1) & ~static_cast<uintptr_t>(kIoRingAlign - 1);
  uint32_t ring = 0;
  if (buffer && start < end)
    ring = static_cast<uint32_t>((end - start) / kIoBlockSize * kIoBlockSize);
  io->ring_start = buffer ? reinterpret_cast<uint8_t*>(start) : nullptr;
  io->ring_size = ring;
  io->ring_end = io->ring_start + ring;
  store(io->free, ring);
  store(io->buffered, 0);
  store(io->read_offset, 0);
  io->write_pointer = io->ring_start;
  io->file_size = file_size;
  unlock(io);
}

uint32_t read_header(IoProvider* io, uint32_t offset, void* buffer, uint32_t bytes) {
  profiler_zone_begin("Lumo IO read header");
  lock(io);
  // LUMO_IO_CONTINUE keeps reading where the last read ended; any other offset only moves
  // disk_position.
  if (offset != LUMO_IO_CONTINUE && offset != io->disk_position) io->disk_position = offset;
  const uint32_t got = bytes ? file_reader_disk().read_at(
                                   io->file, disk_offset(io, io->disk_position), buffer, bytes)
                             : 0;
  // A short read sets short_read, after which read_frame returns 0 and background_read does
  // nothing.
  if (got < bytes) store(io->short_read, 1);
  io->disk_position += got;
  io->position = io->disk_position;
  uint32_t target = bytes_left(io, io->disk_position);
  // The rest of the file, capped at the ring size, is how much the background reads aim to buffer.
  store(io->fill_target, target < io->ring_size ? target : io->ring_size);
  unlock(io);
  if (io->on_data) io->on_data(buffer, got);
  profiler_zone_end();
  return got;
}

void close(IoProvider* io) {
  lock(io);
  // A descriptor handed in with kIoOpenCallerFile stays open. The lock keeps a background read
  // from using the handle while it closes, and file is -1 afterwards either way.
  if (!io->caller_file && io->file >= 0) file_reader_disk().close(io->file);
  io->file = -1;
  unlock(io);
  profiler_lock_trace("Lumo IO closed", "");
}

uint32_t control(IoProvider* io, uint32_t flags) {
  // Suspend wins when both suspend and resume bits are set; the result is the suspended flag after
  // the change, unless the lock is queried.
  if (flags & kIoControlSuspend) {
    if (load(io->suspended) == 0) {
      store(io->suspended, 1);
      profiler_lock_trace("Lumo IO suspended", "");
    }
    if (flags & kIoControlNow) {
      // Returns once a background read in progress has finished.
      lock(io);
      unlock(io);
    }
  } else if (flags & kIoControlResume) {
    if (load(io->suspended) == 1) {
      store(io->suspended, 0);
      profiler_lock_trace("Lumo IO resumed", "");
    }
    // With kIoControlNow, resuming runs one background read on the calling thread before
    // returning.
    if (flags & kIoControlNow) background_read(io);
  }
  if (flags & kIoControlQueryLock) {
    // 1 when the lock could be taken (it is released again at once); 0 when it is held or no
    // try_lock is installed.
    if (io->try_lock && io->try_lock(io)) {
      unlock(io);
      return 1;
    }
    return 0;
  }
  return load(io->suspended);
}

}  // namespace io_detail

void file_reader_set_owner_access(const FileReaderOwnerAccess* access) {
  io_detail::g_owner_access.store(access, std::memory_order_release);
}

int file_reader_open(IoProvider* io, const char* name, uint32_t flags) {
  const DiskOps& disk = file_reader_disk();
  if (flags & kIoOpenCallerFile) {
    io->file = reinterpret_cast<intptr_t>(name);
    io->caller_file = 1;
    // The Lumo file's position 0 is where the caller's descriptor stands now.
    if (!(flags & kIoOpenStartOffset)) io->base_offset = disk.tell(io->file);
  } else {
    const intptr_t file = disk.open(name);
    // On failure the seven operations are left as they were, and the result is 0.
    if (file < 0) {
      io->file = -1;
      return 0;
    }
    io->file = file;
    io->caller_file = 0;
    if (!(flags & kIoOpenStartOffset)) io->base_offset = 0;
  }
  // Reads name their absolute position (base_offset + position), so the
  // descriptor's own position never needs moving.
  io->read_header = io_detail::read_header;
  io->read_frame = io_detail::read_frame;
  io->buffer_size = io_detail::buffer_size;
  io->set_buffer = io_detail::set_buffer;
  io->background_read = io_detail::background_read;
  io->close = io_detail::close;
  io->control = io_detail::control;
  return 1;
}

}  // namespace lumo
