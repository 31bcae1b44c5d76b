/*
 * Carries byte messages through a ring under a lock, with a signal released once per push so that
 * pop waits for a message; the latest error text is kept process-wide as a pointer. init must
 * succeed first: push and pop fail with an error while the queue is not marked ready.
 */
#include "threads/async_queue.h"

namespace lumo {
namespace {

// Stores a pointer to fixed text, never a copy; the callers here pass literals.
std::atomic<const char*> g_async_error{nullptr};

// Room that may be written: one message's worth of slack keeps a full ring
// from looking empty.
uint32_t free_room(const AsyncQueue* q) {
  // With read at 10 and write at 20, room is 10 - 20 + kAsyncRingUnits; equal positions give the
  // whole ring, since they mean empty, and 8 units are held back.
  int32_t room = static_cast<int32_t>(q->read_pos) - static_cast<int32_t>(q->write_pos);
  if (room <= 0) room += kAsyncRingUnits;
  return room > 8 ? static_cast<uint32_t>(room - 8) : 0;
}

}  // namespace

const char* async_error() { return g_async_error.load(std::memory_order_acquire); }
void set_async_error(const char* text) { g_async_error.store(text, std::memory_order_release); }
void clear_async_error() { set_async_error(nullptr); }

bool async_queue_init(AsyncQueue* q) {
  q->ready.store(0);
  q->signal.reset();
  if (!lumo_lock_create(&q->guard, kLockPreferSection)) {
    set_async_error("CreateMutex failed.");
    return false;
  }
  q->message_count.store(0);
  q->read_pos = q->write_pos = 0;
  q->ready.store(1, std::memory_order_release);
  return true;
}

void async_queue_release(AsyncQueue* q) {
  if (!q->ready.exchange(0)) return;
  lumo_lock_destroy(&q->guard);
}

int async_queue_push(AsyncQueue* q, const void* message, uint32_t bytes) {
  if (!q->ready.load(std::memory_order_acquire)) {
    set_async_error("Broken async queue.");
    return 0;
  }
  lumo_lock_enter(&q->guard);
  if (free_room(q) < bytes) {
    lumo_lock_leave(&q->guard);
    set_async_error("Async queue full.");
    return 0;
  }
  const auto* src = static_cast<const uint8_t*>(message);
  for (uint32_t i = 0; i < bytes; ++i) {
    q->storage[q->write_pos] = src[i];
    if (++q->write_pos == kAsyncRingUnits) q->write_pos = 0;
  }
  q->signal.release();
  q->message_count.fetch_add(1);
  lumo_lock_leave(&q->guard);
  return 1;
}

uint32_t async_queue_pop(AsyncQueue* q, int64_t timeout_us, void* buffer, uint32_t bytes) {
  if (!q->ready.load(std::memory_order_acquire)) {
    set_async_error("Broken async queue.");
    return 0;
  }
  uint32_t ms = kWaitForever;
  if (timeout_us >= 0) {
    // Rounds up: 1500 us waits 2 ms; a negative timeout waits forever, and any larger wait is
    // capped one below kWaitForever so it stays finite.
    const int64_t rounded = (timeout_us + 999) / 1000;
    ms = rounded >= kWaitForever ? kWaitForever - 1 : static_cast<uint32_t>(rounded);
  }
  if (!q->signal.wait(ms)) return 0;
  lumo_lock_enter(&q->guard);
  q->message_count.fetch_sub(1);
  int32_t available = static_cast<int32_t>(q->write_pos) - static_cast<int32_t>(q->read_pos);
  if (available < 0) available += kAsyncRingUnits;
  const uint32_t n =
      bytes < static_cast<uint32_t>(available) ? bytes : static_cast<uint32_t>(available);
  auto* dst = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i) {
    dst[i] = q->storage[q->read_pos];
    if (++q->read_pos == kAsyncRingUnits) q->read_pos = 0;
  }
  lumo_lock_leave(&q->guard);
  return n;
}

}  // namespace lumo
