// A counting semaphore with a maximum count and timed waits, for the queues
// and wake-ups of the IO thread and the asynchronous decode workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lumo {

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class Semaphore {
 public:
#if defined(_WIN32)
  explicit Semaphore(uint32_t maximum);
  ~Semaphore();
#else
  explicit Semaphore(uint32_t maximum) : max_(maximum) {}
#endif
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Sets the count back to 0.
  void reset();
  // Adds one to the count; false (and no change) when the count is at its maximum.
  bool release();
  // Takes one from the count, waiting up to `ms` milliseconds (kWaitForever:
  // without limit, 0: not at all). True when one was taken.
  bool wait(uint32_t ms);

 private:
#if defined(_WIN32)
  void* handle_;  // a system semaphore with the maximum count
#else
  std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t count_ = 0;
  const uint32_t max_;
#endif
};

}  // namespace lumo
