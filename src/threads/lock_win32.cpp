/*
 * Implements the lock primitive on Windows as either a kernel mutex handle or a critical section
 * held in the lock's own storage. The choice is made at creation and stored in state as a flag
 * together with the requested kind. Every later operation loads state with acquire order and acts
 * on that flag, so a lock whose state is 0 is skipped by enter and leave and refused by try. The
 * optional KERNEL32 functions are each looked up once.
 */
#include <windows.h>

#include "threads/kernel32_lookup.h"
#include "threads/lock.h"
#include "threads/processors.h"

namespace lumo {
namespace {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LumoLock::section),
              "critical section storage too small");

using TryEnterFn = BOOL(WINAPI*)(CRITICAL_SECTION*);
using InitWithSpinFn = BOOL(WINAPI*)(CRITICAL_SECTION*, DWORD);

TryEnterFn try_enter_function() {
  static const TryEnterFn fn = kernel32_function_as<TryEnterFn>("TryEnterCriticalSection");
  return fn;
}

InitWithSpinFn init_with_spin_function() {
  static const InitWithSpinFn fn =
      kernel32_function_as<InitWithSpinFn>("InitializeCriticalSectionAndSpinCount");
  return fn;
}

CRITICAL_SECTION* section_of(LumoLock* lock) {
  return reinterpret_cast<CRITICAL_SECTION*>(lock->section);
}
HANDLE mutex_of(LumoLock* lock) { return static_cast<HANDLE>(lock->mutex); }

}  // namespace

uint32_t lock_spin_count() {
  lumo_count_processors();
  static const uint32_t spin = processor_count() <= 1 ? 1u : 500u;
  return spin;
}

int lumo_lock_create(LumoLock* lock, uint32_t kind) {
  uint32_t state;
  // Kind 1 becomes a mutex when TryEnterCriticalSection is missing, since its section could then
  // never be tried. Kind 0 keeps a section regardless.
  if (kind == kLockAlwaysMutex || (kind == kLockSectionIfTry && !try_enter_function())) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (!mutex) return 0;
    lock->mutex = mutex;
    state = kLockStateMutex | kind;
  } else {
    if (InitWithSpinFn init = init_with_spin_function()) {
      init(section_of(lock), lock_spin_count());
    } else {
      InitializeCriticalSection(section_of(lock));
    }
    state = kLockStateSection | kind;
  }
  // Other threads read the kind before they use the lock: publish it only
  // after everything it guards is in place.
  MemoryBarrier();
  lock->state.store(state, std::memory_order_release);
  return 1;
}

void lumo_lock_destroy(LumoLock* lock) {
  const uint32_t state = lock->state.load(std::memory_order_acquire);
  if (state & kLockStateMutex) {
    CloseHandle(mutex_of(lock));
    lock->mutex = nullptr;
  } else if (state & kLockStateSection) {
    DeleteCriticalSection(section_of(lock));
  }
  // State goes to 0 last, so later calls on the destroyed lock do nothing.
  lock->state.store(0, std::memory_order_release);
}

void lumo_lock_enter(LumoLock* lock) {
  const uint32_t state = lock->state.load(std::memory_order_acquire);
  if (state & kLockStateMutex) {
    WaitForSingleObject(mutex_of(lock), INFINITE);
  } else if (state & kLockStateSection) {
    EnterCriticalSection(section_of(lock));
  }
}

int lumo_lock_try(LumoLock* lock, uint32_t ms) {
  const uint32_t state = lock->state.load(std::memory_order_acquire);
  if (state & kLockStateMutex) {
    const DWORD r = WaitForSingleObject(mutex_of(lock), ms);
    // An abandoned mutex still passes ownership to the caller, so it counts as taken.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED ? 1 : 0;
  }
  if (state & kLockStateSection) {
    if (ms == kLockInfinite) {
      EnterCriticalSection(section_of(lock));
      return 1;
    }
    // A section cannot wait with a limit: one try, whatever the time asked.
    TryEnterFn try_enter = try_enter_function();
    // Without TryEnterCriticalSection, a kind-0 section can only be entered with an infinite wait;
    // any other timeout returns 0.
    return try_enter && try_enter(section_of(lock)) ? 1 : 0;
  }
  return 0;
}

void lumo_lock_leave(LumoLock* lock) {
  const uint32_t state = lock->state.load(std::memory_order_acquire);
  if (state & kLockStateMutex) {
    ReleaseMutex(mutex_of(lock));
  } else if (state & kLockStateSection) {
    LeaveCriticalSection(section_of(lock));
  }
}

}  // namespace lumo
