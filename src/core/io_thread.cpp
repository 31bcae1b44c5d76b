#include "core/io_thread.h"

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "base/profiler_hooks.h"
#include "core/frame_io.h"
#include "core/handle.h"
#include "core/io_switch_rule.h"
#include "core/named_lock.h"
#include "threads/semaphore.h"
#include "threads/thread.h"

namespace lumo {
namespace {

constexpr uint32_t kIoStackSize = 32768;
constexpr uint32_t kIoProcessorSpec = 0x2fff0;
constexpr uint32_t kIoSemaphoreMax = 16384;
constexpr int kStopReleases = 4;

struct IoThreadState {
  Semaphore semaphore{kIoSemaphoreMax};
  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};
  uint32_t users = 0;  // guarded by the global IO lock
  LumoThread thread;
};

// Never destroyed: a thread still running at process exit keeps its semaphore.
IoThreadState& io_state() {
  alignas(IoThreadState) static unsigned char storage[sizeof(IoThreadState)];
  static IoThreadState* s = new (storage) IoThreadState();
  return *s;
}

uint32_t load_u32(const uint32_t& field) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(field)).load(std::memory_order_acquire);
}

bool served_by_thread(const HandleState* h) {
  return (load_u32(h->flags) & LUMO_OPEN_NO_IO_THREAD) == 0;
}
bool has_read_error(const HandleState* h) { return load_u32(h->read_error) != 0; }
bool frame_pending(const HandleState* h) {
  return h->io.frame_io_pending.load(std::memory_order_acquire) != 0;
}

void set_read_error(HandleState* h) {
  std::atomic_ref<uint32_t>(h->read_error).store(1, std::memory_order_release);
}

// The priority lock (waiting up to 1 ms) and then the instance IO lock (not
// waiting); never holds one while waiting for the other.
bool take_both(HandleState* h) {
  profiler_lock_trace("Waiting for both io mutexes", "");
  if (!lumo_try_lock(&h->priority_io_lock, 1)) return false;
  if (!lumo_try_lock(&h->io_lock, 0)) {
    lumo_unlock(&h->priority_io_lock);
    return false;
  }
  return true;
}

// The instance IO lock goes last: lumo_close waits only for that one before
// it destroys both locks and frees the handle.
void release_both(HandleState* h) {
  lumo_unlock(&h->priority_io_lock);
  lumo_unlock(&h->io_lock);
}

// Reads the handle's pending frame; the caller holds both instance locks.
// True when the read delivered bytes.
bool serve_pending_frame(HandleState* h) {
  if (load_u32(h->io.provider.short_read)) {
    set_read_error(h);
    return false;
  }
  if (h->decode.closing.load() || !frame_pending(h)) return false;
  uint32_t got = 0;
  if (h->io.provider.read_frame)
    got = h->io.provider.read_frame(&h->io.provider, h->frame_num, h->frame.frame_offset,
                                    h->frame.read_buffer_dest, h->frame.frame_size);
  h->io.window_start = static_cast<uint64_t>(h->frame.frame_offset) + h->frame.frame_size;
  h->io.window_valid = true;
  // A frame that did not arrive whole must never be decoded.
  if (load_u32(h->io.provider.short_read) || got < h->frame.frame_size) set_read_error(h);
  h->io.frame_io_pending.store(0, std::memory_order_release);
  return got != 0;
}

bool wants_frame_read(const HandleState* h) {
  return h && frame_pending(h) && !has_read_error(h) && served_by_thread(h);
}

enum class PassEnd { kIdle, kAgain, kUnserved };

// One pass of the loop: pending frames first (the current handle's, then
// everybody's), then one background block for the current handle, then the
// choice of whom to fill next.
PassEnd run_pass() {
  IoThreadState& st = io_state();
  GlobalLocks& g = global_locks();
restart:
  if (st.stop.load() || !global_locks_ready()) return PassEnd::kIdle;
  bool work = false, frame_read = false, unserved = false;

  lumo_lock(&g.list);
  HandleState* cur = g_io_current.load();
  if (wants_frame_read(cur)) {
    const bool got = take_both(cur);
    lumo_unlock(&g.list);
    if (got) {
      if (frame_pending(cur) && serve_pending_frame(cur)) work = frame_read = true;
      release_both(cur);
    } else {
      unserved = true;
    }
  } else {
    lumo_unlock(&g.list);
  }

  lumo_lock(&g.list);
  for (HandleState* h = list_head(); h; h = h->next) {
    if (!wants_frame_read(h)) continue;
    if (!take_both(h)) {
      unserved = true;
      continue;
    }
    lumo_unlock(&g.list);
    if (serve_pending_frame(h)) {
      g_io_current.store(h);
      work = frame_read = true;
    }
    const bool regained = lumo_try_lock(&g.list, 0);
    release_both(h);
    if (!regained) goto restart;
  }
  lumo_unlock(&g.list);

  if (!frame_read) {
    lumo_lock(&g.list);
    cur = g_io_current.load();
    if (cur && !has_read_error(cur) && served_by_thread(cur) && lumo_try_lock(&cur->io_lock, 0)) {
      lumo_unlock(&g.list);
      if (frame_pending(cur)) {
        lumo_unlock(&cur->io_lock);
        // Its frame comes first; while its locks are busy, wait for the next pass.
        if (unserved) return PassEnd::kUnserved;
        goto restart;
      }
      if (lumo_background_step(cur) > 0) work = true;
      lumo_unlock(&cur->io_lock);
    } else {
      lumo_unlock(&g.list);
    }
  }

  if (unserved) return PassEnd::kUnserved;

  lumo_lock(&g.list);
  cur = g_io_current.load();
  const uint32_t a = cur ? io_fill_level(cur) : kFillNotApplicable;
  HandleState* r = nullptr;
  uint32_t b = kFillNotApplicable;
  for (HandleState* h = list_head(); h; h = h->next) {
    if (!served_by_thread(h) || frame_pending(h)) continue;
    const uint32_t level = io_fill_level(h);
    if (level < b) {
      b = level;
      r = h;
    }
  }
  if (!r) r = cur;
  if (io_keeps_current(a, b)) {
    lumo_unlock(&g.list);
    return work ? PassEnd::kAgain : PassEnd::kIdle;
  }
  g_io_current.store(r);
  if (!r || has_read_error(r) || !r->io.io_thread_serves || !lumo_try_lock(&r->io_lock, 0)) {
    lumo_unlock(&g.list);
    return work ? PassEnd::kAgain : PassEnd::kIdle;
  }
  lumo_unlock(&g.list);
  if (frame_pending(r)) {
    lumo_unlock(&r->io_lock);
    goto restart;
  }
  if (lumo_background_step(r) > 0) work = true;
  lumo_unlock(&r->io_lock);
  return work ? PassEnd::kAgain : PassEnd::kIdle;
}

uint32_t io_thread_body(void*) {
  IoThreadState& st = io_state();
  for (;;) {
    profiler_lock_trace("No IO to do", "");
    st.semaphore.wait(kWaitForever);
    for (;;) {
      const PassEnd end = run_pass();
      if (end == PassEnd::kIdle) break;
      // A handle whose locks are busy (its decoding thread is reading the
      // frame itself) is retried shortly, without spinning.
      if (end == PassEnd::kUnserved) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (st.stop.load()) return 1;
  }
}

void stop_locked(IoThreadState& st) {
  if (!st.running.load()) return;
  st.stop.store(true);
  for (int i = 0; i < kStopReleases; ++i) st.semaphore.release();
  lumo_thread_join(&st.thread);
  st.semaphore.reset();
  st.users = 0;
  st.running.store(false);
}

}  // namespace

uint32_t io_fill_level(HandleState* h) {
  if (load_u32(h->io.provider.short_read) || h->decode.closing.load() || reader_suspended(h))
    return kFillNotApplicable;
  return fill_level_of(load_u32(h->io.provider.fill_target), load_u32(h->io.provider.buffered));
}

HandleState* io_current_lend(HandleState* h) {
  NamedLock* list = &global_locks().list;
  lumo_lock(list);
  HandleState* saved = g_io_current.exchange(h);
  lumo_unlock(list);
  return saved;
}

void io_current_return(HandleState* h, HandleState* saved) {
  NamedLock* list = &global_locks().list;
  lumo_lock(list);
  // The saved handle may have been closed (and freed) meanwhile: only one
  // still in the list may become current again.
  bool listed = false;
  for (HandleState* l = list_head(); l && !listed; l = l->next) listed = l == saved;
  HandleState* expected = h;
  g_io_current.compare_exchange_strong(expected, listed ? saved : nullptr);
  lumo_unlock(list);
}

int lumo_start_io_thread() {
  IoThreadState& st = io_state();
  lumo_global_init();
  NamedLock* io = &global_locks().io;
  lumo_lock(io);
  if (st.running.load()) {
    st.users++;
    lumo_unlock(io);
    return 1;
  }
  st.stop.store(false);
  st.semaphore.reset();
  if (!lumo_thread_start(&st.thread, io_thread_body, nullptr, kIoStackSize,
                         lumo_priority_relative(1), kIoProcessorSpec, "Lumo IO")) {
    lumo_unlock(io);
    return 0;
  }
  st.users = 1;
  st.running.store(true);
  lumo_unlock(io);
  return 1;
}

void lumo_stop_io_thread() {
  IoThreadState& st = io_state();
  if (!global_locks_ready()) return;
  NamedLock* io = &global_locks().io;
  lumo_lock(io);
  stop_locked(st);
  lumo_unlock(io);
}

void lumo_release_io_thread(bool stop_when_idle) {
  IoThreadState& st = io_state();
  if (!global_locks_ready()) return;
  NamedLock* io = &global_locks().io;
  lumo_lock(io);
  if (st.users > 0) st.users--;
  if (st.users == 0 && stop_when_idle) stop_locked(st);
  lumo_unlock(io);
}

void lumo_wake_io_thread() {
  IoThreadState& st = io_state();
  if (st.running.load()) st.semaphore.release();
}

bool io_thread_running() { return io_state().running.load(); }

uint32_t io_thread_users() {
  if (!global_locks_ready()) return 0;
  lumo_lock(&global_locks().io);
  const uint32_t users = io_state().users;
  lumo_unlock(&global_locks().io);
  return users;
}

}  // namespace lumo
