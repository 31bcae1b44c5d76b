// The lock primitive every library lock is built on. On Windows the kinds are
// a critical section with a spin count and a kernel mutex. Elsewhere both are
// recursive pthread mutexes: the "critical section" kind can only be tried
// once (a timeout other than infinite is not waited for), the "kernel mutex"
// kind waits up to the timeout.
#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <atomic>
#include <cstdint>

namespace lumo {

enum LockKind : uint32_t {
  kLockPreferSection = 0,  // critical section
  kLockSectionIfTry = 1,   // critical section when it can be tried, else a mutex
  kLockAlwaysMutex = 2,    // kernel mutex
};

constexpr uint32_t kLockStateMutex = 0x20;
constexpr uint32_t kLockStateSection = 0x40;
constexpr uint32_t kLockInfinite = 0xFFFFFFFFu;

struct alignas(16) LumoLock {
  std::atomic<uint32_t> state{0};  // 0 = not created
#if defined(_WIN32)
  void* mutex = nullptr;                 // kernel mutex handle
  alignas(8) unsigned char section[48];  // CRITICAL_SECTION (40 bytes on x64)
#else
  pthread_mutex_t mutex;
#endif
};

int lumo_lock_create(LumoLock* lock, uint32_t kind);
void lumo_lock_destroy(LumoLock* lock);
void lumo_lock_enter(LumoLock* lock);
// 1 when taken. Sections: one try unless `ms` is kLockInfinite. Mutexes: wait up to `ms`.
int lumo_lock_try(LumoLock* lock, uint32_t ms);
void lumo_lock_leave(LumoLock* lock);

// Spin count a section would use: 1 on a one-processor machine, else 500.
uint32_t lock_spin_count();

}  // namespace lumo
