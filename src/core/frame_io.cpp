#include "core/frame_io.h"

#include <atomic>

#include "core/services.h"

#ifdef LUMO_HAVE_FILE_READER
#include "io/file_reader.h"
#endif

namespace lumo {
namespace {

HandleState* owner_of(IoProvider* io) { return static_cast<HandleState*>(io->owner); }

void io_lock(IoProvider* io) { lumo_lock(&owner_of(io)->io_lock); }
int io_try_lock(IoProvider* io) { return lumo_try_lock(&owner_of(io)->io_lock, 0) ? 1 : 0; }
void io_unlock(IoProvider* io) { lumo_unlock(&owner_of(io)->io_lock); }
void io_wait_unlocked(IoProvider* io) {
  if (lumo_try_lock(&owner_of(io)->io_lock, 1)) lumo_unlock(&owner_of(io)->io_lock);
}

// Without an IO lock (it could not be created) the reads run unlocked.
void no_lock(IoProvider*) {}
int always_locked(IoProvider*) { return 1; }

}  // namespace

uint32_t io_clock() { return lumo_milliseconds(); }

int32_t io_atomic_add(volatile int32_t* counter, int32_t amount) {
  return __atomic_add_fetch(counter, amount, __ATOMIC_SEQ_CST);
}

void install_io_lock_services(HandleState* h) {
  // The lock serialises every read of the handle, also on the caller's own
  // thread: an asynchronous worker may read the pending frame meanwhile.
  const bool locked = named_lock_created(&h->io_lock);
  h->io.provider.lock = locked ? io_lock : no_lock;
  h->io.provider.try_lock = locked ? io_try_lock : always_locked;
  h->io.provider.unlock = locked ? io_unlock : no_lock;
  h->io.provider.wait_unlocked = locked ? io_wait_unlocked : no_lock;
#ifdef LUMO_HAVE_FILE_READER
  // The reader's own throttle: the handle's speed and balance through the
  // owner access table.
  h->io.provider.throttle = file_reader_throttle;
#else
  h->io.provider.throttle = nullptr;
#endif
}

void lumo_wait_frame_io(HandleState* h) {
  if (!h->io.frame_io_pending.load(std::memory_order_acquire)) return;
  const bool locked = named_lock_created(&h->priority_io_lock);
  if (locked) lumo_lock(&h->priority_io_lock);
  if (h->io.frame_io_pending.load(std::memory_order_acquire)) {
    uint32_t got = 0;
    if (h->io.provider.read_frame && !load_shared(h->io.provider.short_read)) {
      got = h->io.provider.read_frame(&h->io.provider, h->frame_num, h->frame.frame_offset,
                                      h->frame.read_buffer_dest, h->frame.frame_size);
    }
    h->io.frame_io_pending.store(0, std::memory_order_release);
    h->io.window_start = static_cast<uint64_t>(h->frame.frame_offset) + h->frame.frame_size;
    h->io.window_valid = true;
    if (load_shared(h->io.provider.short_read) || got < h->frame.frame_size)
      store_shared(h->read_error, 1);
  }
  if (locked) lumo_unlock(&h->priority_io_lock);
  if (core_services().io_thread_wake) core_services().io_thread_wake();
}

void request_frame_io(HandleState* h) {
  const uint64_t start = h->frame.frame_offset;
  const uint64_t end = start + h->frame.frame_size;
  // Decided before the mark is set: from then on the IO thread may serve the
  // frame and move the window. It adds to `buffered` as it reads ahead.
  const uint32_t buffered =
      std::atomic_ref<uint32_t>(h->io.provider.buffered).load(std::memory_order_acquire);
  const bool in_window =
      h->io.window_valid && start >= h->io.window_start && end <= h->io.window_start + buffered;
  h->io.frame_io_pending.store(1, std::memory_order_release);
  if (in_window) {
    lumo_wait_frame_io(h);
  } else if (h->io.io_thread_serves && core_services().io_thread_wake) {
    core_services().io_thread_wake();
  }
}

bool reader_suspended(HandleState* h) {
  return h->io.provider.control && (h->io.provider.control(&h->io.provider, 0) & 1) != 0;
}

int32_t lumo_background_step(HandleState* h) {
  if (load_shared(h->read_error) || h->decode.closing.load() || h->frame.preload ||
      !h->io.provider.background_read)
    return 0;
  if (reader_suspended(h)) return 0;
  return h->io.provider.background_read(&h->io.provider);
}

}  // namespace lumo
