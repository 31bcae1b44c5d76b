#include "threads/lock.h"

#include <ctime>

#include "threads/processors.h"

namespace lumo {

uint32_t lock_spin_count() {
  lumo_count_processors();
  static const uint32_t spin = processor_count() <= 1 ? 1u : 500u;
  return spin;
}

int lumo_lock_create(LumoLock* lock, uint32_t kind) {
  // Both kinds need to be re-entered by their owner, as the callers nest
  // (a seek holds the instance sound lock while switching sound).
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return 0;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  const int rc = pthread_mutex_init(&lock->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) return 0;
  // Try-enter always exists here, so only kind 2 becomes a mutex.
  const uint32_t state = (kind == kLockAlwaysMutex ? kLockStateMutex : kLockStateSection) | kind;
  if (state & kLockStateSection) lock_spin_count();
  // The release store publishes the initialised mutex to the acquire loads
  // of the other operations.
  lock->state.store(state, std::memory_order_release);
  return 1;
}

void lumo_lock_destroy(LumoLock* lock) {
  if (lock->state.load(std::memory_order_acquire) == 0) return;
  pthread_mutex_destroy(&lock->mutex);
  lock->state.store(0, std::memory_order_release);
}

void lumo_lock_enter(LumoLock* lock) {
  if (lock->state.load(std::memory_order_acquire) == 0) return;
  pthread_mutex_lock(&lock->mutex);
}

int lumo_lock_try(LumoLock* lock, uint32_t ms) {
  const uint32_t state = lock->state.load(std::memory_order_acquire);
  if (state & kLockStateSection) {
    if (ms == kLockInfinite) {
      pthread_mutex_lock(&lock->mutex);
      return 1;
    }
    return pthread_mutex_trylock(&lock->mutex) == 0 ? 1 : 0;
  }
  if (state & kLockStateMutex) {
    if (ms == kLockInfinite) {
      pthread_mutex_lock(&lock->mutex);
      return 1;
    }
    if (pthread_mutex_trylock(&lock->mutex) == 0) return 1;
    if (ms == 0) return 0;
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    return pthread_mutex_timedlock(&lock->mutex, &until) == 0 ? 1 : 0;
  }
  return 0;
}

void lumo_lock_leave(LumoLock* lock) {
  if (lock->state.load(std::memory_order_acquire) == 0) return;
  pthread_mutex_unlock(&lock->mutex);
}

}  // namespace lumo
