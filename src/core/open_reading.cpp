// The open's stages that set up reading and finish the handle: the read-ahead
// size, preload or read-ahead ring, playback defaults, the IO thread, the
// initial fill and frame 1.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/allocator.h"
#include "core/frame_io.h"
#include "core/io_thread.h"
#include "core/open_stages.h"
#include "core/services.h"

namespace lumo {
namespace {

constexpr uint32_t kPreloadMargin = 131072;
constexpr uint32_t kFrameBufferSlack = 1311;
constexpr uint32_t kPreloadSlack = 1024;

bool fail(const char* message) {
  lumo_set_error(message);
  return false;
}

uint32_t round_up_u32(uint64_t v, uint32_t m) {
  const uint64_t r = (v + m - 1) / m * m;
  return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

uint32_t reader_file_size(const HandleState* h) {
  return static_cast<uint32_t>(std::min<uint64_t>(h->file.file_length, 0xFFFFFFFFu));
}

// The whole file from the first frame on in one read; the reader is closed.
bool preload_file(HandleState* h, uint64_t first) {
  const uint64_t bytes = h->file.file_length - first;
  if (bytes + kPreloadSlack >= SIZE_MAX) return fail("Out of memory.");
  h->owned.preload = LUMO_ALLOC(static_cast<size_t>(bytes + kPreloadSlack));
  if (!h->owned.preload) return fail("Out of memory.");
  auto* preload = static_cast<uint8_t*>(h->owned.preload);
  std::memset(preload + bytes, 0, kPreloadSlack);
  h->stats.bytes_allocated += bytes + kPreloadSlack;
  if (h->io.provider.set_buffer)
    h->io.provider.set_buffer(&h->io.provider, nullptr, 0, reader_file_size(h));
  uint32_t got = 0;
  if (bytes && h->io.provider.read_frame) {
    got = h->io.provider.read_frame(&h->io.provider, 0, static_cast<uint32_t>(first), preload,
                                    static_cast<uint32_t>(bytes));
  }
  // Whatever did not arrive must not be taken for frame data.
  if (got < bytes) h->io.provider.short_read = 1;
  close_reader(&h->io.provider);
  h->io.reader_open = false;
  h->frame.preload = preload;
  h->flags |= LUMO_OPEN_NO_IO_THREAD | LUMO_OPEN_PRELOAD;
  return true;
}

// The frame read buffer and the read-ahead ring in one block, the ring lent
// to the reader.
bool allocate_read_ahead_ring(HandleState* h, uint64_t want) {
  if (want >= h->size / 10 * 9) want = static_cast<uint64_t>(h->size) + 16;
  const uint32_t frame_buffer = static_cast<uint32_t>(std::min<uint64_t>(
      (static_cast<uint64_t>(h->file.header.largest_frame_size) + kFrameBufferSlack) &
          ~uint64_t{31},
      0xFFFFFFE0u));
  const uint32_t ring = round_up_u32(want, 32);
  Pool io_pool;
  uint8_t* ring_at = nullptr;
  pool_add(io_pool, frame_buffer, &h->frame.read_buffer);
  pool_add(io_pool, ring, &ring_at);
  const uint64_t io_total = io_pool.total;
  h->owned.io = pool_commit(io_pool, 0, __FILE__, __LINE__);
  if (!h->owned.io) {
    h->frame.read_buffer = nullptr;
    return fail("Out of memory.");
  }
  h->frame.read_buffer_size = frame_buffer;
  h->stats.bytes_allocated += io_total;
  if (h->io.provider.set_buffer)
    h->io.provider.set_buffer(&h->io.provider, ring_at, ring, reader_file_size(h));
  return true;
}

}  // namespace

// Read-ahead size and simulated read speed.
void choose_read_ahead(const OpenJob& job, HandleState* h) {
  uint32_t io_size = static_cast<uint32_t>(std::min<uint64_t>(h->file.scan.peak_rate, 0xFFFFFFFFu));
  if ((job.flags & LUMO_OPEN_IO_SIZE) && job.rec.io_buffer_size != 0xFFFFFFFFu &&
      job.rec.io_buffer_size != 0) {
    io_size = job.rec.io_buffer_size;
  }
  h->io.io_buffer_size = io_size;
  if ((job.flags & LUMO_OPEN_SIMULATE_SPEED) && job.rec.sim_read_speed != 0xFFFFFFFFu) {
    h->io.sim_read_speed = job.rec.sim_read_speed;
  }
}

// Where the frames come from: the caller's image, a preload of the whole
// file, or the read-ahead ring.
bool set_up_frame_source(const OpenJob& job, HandleState* h) {
  const uint64_t first = std::min<uint64_t>(h->file.first_frame_offset, h->file.file_length);
  if (job.in_memory) {
    h->flags |= LUMO_OPEN_NO_IO_THREAD;
    h->frame.preload = job.image + first;
    return true;
  }
  const uint64_t want = h->io.provider.buffer_size
                            ? h->io.provider.buffer_size(&h->io.provider, h->io.io_buffer_size)
                            : h->io.io_buffer_size;
  if (want + kPreloadMargin >= h->size) return preload_file(h, first);
  return allocate_read_ahead_ring(h, want);
}

// Position and timing defaults.
void set_playback_defaults(const OpenJob& job, HandleState* h) {
  h->frame_num = kNoFrame;
  h->timing.two_frame_ms =
      job.rate ? static_cast<uint32_t>(static_cast<uint64_t>(job.rate_div) * 2000 / job.rate)
               : 2000;
  h->decode.video_on.store(1);
  h->stats.open_ms = lumo_milliseconds() - job.open_start;
  h->sound.tracks[0].speed.store(65536);
}

// The IO thread, or reads on the caller's thread. Every handle read from disk
// has its IO lock, also when its reads happen on the caller's thread: a frame
// decoded on an asynchronous worker is read there while the caller's thread
// reads ahead (lumo_frame_due).
void join_io_thread(HandleState* h) {
  const CoreServices& svc = core_services();
  if (!h->frame.preload) {
    const bool lock_ok =
        named_lock_create(&h->io_lock, "Lumo instance io mutex", kLockPreferSection);
    const bool wants_thread = !(h->flags & LUMO_OPEN_NO_IO_THREAD);
    if (wants_thread && lock_ok && svc.io_thread_start && svc.io_thread_start()) {
      h->io.io_thread_serves = true;
      lumo_list_add(h);
    } else {
      h->flags |= LUMO_OPEN_NO_IO_THREAD;
    }
  }
  install_io_lock_services(h);
}

// The lock frame reads on the decoding thread take. Without it (it cannot be
// created) those reads simply run unlocked.
void create_priority_io_lock(HandleState* h) {
  named_lock_create(&h->priority_io_lock, "Lumo instance priority io mutex", kLockPreferSection);
}

// Initial fill of the read-ahead ring when reading on this thread.
void fill_read_ahead(const OpenJob& job, HandleState* h) {
  const bool no_fill =
      !(h->flags & LUMO_OPEN_NO_IO_THREAD) || (job.flags & LUMO_OPEN_NO_INITIAL_FILL);
  if (h->frame.preload || no_fill) return;
  HandleState* previous = io_current_lend(h);
  while (lumo_background_step(h) > 0) {
  }
  io_current_return(h, previous);
  const CoreServices& svc = core_services();
  if (svc.io_thread_wake) svc.io_thread_wake();
}

void select_first_frame(HandleState* h) {
  h->io.window_valid = false;
  lumo_select_frame(h, 1);
}

// Wakes the mixer for the new handle's sound and numbers the handle.
HLUMO finish_open(HandleState* h) {
  const CoreServices& svc = core_services();
  if (h->sound.sound_thread_serves && svc.sound_thread_wake) svc.sound_thread_wake();
  static std::atomic<uint32_t> instance_counter{0};
  h->instance_number = instance_counter.fetch_add(1) + 1;
  return h;
}

}  // namespace lumo
