// The small message queues between the decoding thread and the asynchronous
// decode workers: a ring of 768 bytes guarded by a lock, with a semaphore that
// counts messages so that a pop blocks without polling.
#pragma once

#include <atomic>
#include <cstdint>

#include "threads/lock.h"
#include "threads/semaphore.h"

namespace lumo {

constexpr uint32_t kAsyncRingUnits = 768;
constexpr uint32_t kAsyncSignalMax = 256;

struct AsyncQueue {
  std::atomic<uint32_t> ready{0};  // 0: not initialised ("broken")
  Semaphore signal{kAsyncSignalMax};
  LumoLock guard;
  std::atomic<int32_t> message_count{0};  // messages not yet taken, plus wake-ups
  uint32_t read_pos = 0, write_pos = 0;
  uint8_t storage[kAsyncRingUnits] = {};
};

// The last error of the asynchronous layer, or null.
const char* async_error();
void set_async_error(const char* text);
void clear_async_error();

// Creates the queue's lock and empties it; false with the error text set.
bool async_queue_init(AsyncQueue* q);
void async_queue_release(AsyncQueue* q);

// Appends a message of `bytes` bytes; 0 when there is no room ("Async queue full.").
int async_queue_push(AsyncQueue* q, const void* message, uint32_t bytes);
// Takes up to `bytes` bytes of the next message. A negative timeout waits
// without limit; otherwise the wait is rounded up to whole milliseconds.
// Returns the bytes taken: 0 on timeout or when a wake-up carried no message.
uint32_t async_queue_pop(AsyncQueue* q, int64_t timeout_us, void* buffer, uint32_t bytes);

}  // namespace lumo
