/*
 * Implements the semaphore with a mutex-guarded count and a condition variable. The waits use a
 * predicate that rechecks the count, so a spurious wake-up, or one whose unit another waiter took,
 * goes back to waiting.
 */
#include "threads/semaphore.h"

#include <chrono>

namespace lumo {

void Semaphore::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = 0;
}

bool Semaphore::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ >= max_) return false;
    ++count_;
  }
  cv_.notify_one();
  return true;
}

bool Semaphore::wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ms == kWaitForever) {
    cv_.wait(lock, [this] { return count_ > 0; });
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return count_ > 0; })) {
    return false;
  }
  --count_;
  return true;
}

}  // namespace lumo
