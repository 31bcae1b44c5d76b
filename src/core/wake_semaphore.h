// A counting semaphore with a bounded count and a timed wait (-1 = forever).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lumo {

class WakeSemaphore {
 public:
  explicit WakeSemaphore(uint32_t maximum) : maximum_(maximum) {}

  void release(uint32_t n) {
    {
      std::lock_guard<std::mutex> g(m_);
      count_ = count_ + n > maximum_ ? maximum_ : count_ + n;
    }
    cv_.notify_all();
  }

  // True when a count was taken, false on timeout.
  bool wait(int32_t ms) {
    std::unique_lock<std::mutex> g(m_);
    auto has = [this] { return count_ > 0; };
    if (ms < 0) {
      cv_.wait(g, has);
    } else if (!cv_.wait_for(g, std::chrono::milliseconds(ms), has)) {
      return false;
    }
    --count_;
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint32_t count_ = 0;
  uint32_t maximum_;
};

}  // namespace lumo
