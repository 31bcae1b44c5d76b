/*
 * Wraps the platform lock with a name for the profiler's lock trace, creates the four global locks
 * once per process, and keeps the singly linked instance list. lumo_list_add runs lumo_global_init
 * itself, while lumo_list_remove returns at once if the global locks are not ready. Removing a
 * handle also clears g_io_current when it points at that handle, under the list lock that guards
 * it.
 */
#include "core/named_lock.h"

#include <sched.h>

#include <thread>

#include "base/profiler_hooks.h"
#include "core/handle.h"

namespace lumo {
namespace {

GlobalLocks g_locks;
std::atomic<bool> g_locks_ready{false};
std::atomic<int32_t> g_init_guard{0};
HandleState* g_list_head = nullptr;

}  // namespace

std::atomic<HandleState*> g_io_current{nullptr};

bool named_lock_create(NamedLock* l, const char* name, uint32_t kind) {
  l->name = name;
  return lumo_lock_create(&l->lock, kind) != 0;
}

void named_lock_destroy(NamedLock* l) { lumo_lock_destroy(&l->lock); }

// A lock counts as created while its state word is non-zero, so a zero-filled NamedLock reads as
// not created.
bool named_lock_created(const NamedLock* l) { return l->lock.state.load() != 0; }

void lumo_lock(NamedLock* l) {
  // The lock is tried without waiting first, so the "Waiting on" trace appears only when the lock
  // is contended.
  if (!lumo_lock_try(&l->lock, 0)) {
    profiler_lock_trace("Waiting on %s", l->name);
    lumo_lock_enter(&l->lock);
  }
  profiler_lock_trace("Locked %s", l->name);
}

bool lumo_try_lock(NamedLock* l, uint32_t timeout_ms) {
  if (lumo_lock_try(&l->lock, 0)) return true;
  if (timeout_ms == 0) return false;
  profiler_lock_trace("Trying to lock %s", l->name);
  return lumo_lock_try(&l->lock, timeout_ms) != 0;
}

void lumo_unlock(NamedLock* l) {
  profiler_lock_trace("Unlocking %s", l->name);
  lumo_lock_leave(&l->lock);
}

// Each round blocks on one lock and only tries the other; on failure it drops what it holds,
// blocks on the other lock and yields between rounds, so two threads taking the pair in opposite
// orders cannot deadlock.
void lumo_lock_pair(NamedLock* list, NamedLock* instance) {
  for (;;) {
    lumo_lock(list);
    if (lumo_try_lock(instance, 0)) return;
    lumo_unlock(list);
    lumo_lock(instance);
    if (lumo_try_lock(list, 0)) return;
    lumo_unlock(instance);
    std::this_thread::yield();
  }
}

void lumo_global_init() {
  // A spin lock on one counter: the locks it guards do not exist yet.
  for (uint32_t attempts = 1;; ++attempts) {
    // Only the caller that lifts the counter from 0 proceeds; the others undo their increment and
    // yield, sleeping 1 ms every 512 attempts.
    if (g_init_guard.fetch_add(1) == 0) break;
    g_init_guard.fetch_sub(1);
    sched_yield();
    if (attempts % 512 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Checked inside the guard, so concurrent first calls create the locks once; the release store
  // pairs with the acquire load in global_locks_ready.
  if (!g_locks_ready.load(std::memory_order_acquire)) {
    named_lock_create(&g_locks.list, "Lumo list mutex", kLockAlwaysMutex);
    named_lock_create(&g_locks.sound, "Lumo global sound mutex", kLockSectionIfTry);
    named_lock_create(&g_locks.io, "Lumo global io mutex", kLockSectionIfTry);
    named_lock_create(&g_locks.blit, "Lumo global blit mutex", kLockSectionIfTry);
    g_locks_ready.store(true, std::memory_order_release);
  }
  g_init_guard.fetch_sub(1);
}

bool global_locks_ready() { return g_locks_ready.load(std::memory_order_acquire); }
GlobalLocks& global_locks() { return g_locks; }

void lumo_list_add(HandleState* h) {
  lumo_global_init();
  lumo_lock(&g_locks.list);
  // A handle already in the list is never linked twice.
  if (!h->in_list) {
    h->next = g_list_head;
    g_list_head = h;
    h->in_list = true;
  }
  lumo_unlock(&g_locks.list);
}

void lumo_list_remove(HandleState* h) {
  if (!global_locks_ready()) return;
  lumo_lock(&g_locks.list);
  for (HandleState** link = &g_list_head; *link; link = &(*link)->next) {
    if (*link == h) {
      *link = h->next;
      break;
    }
  }
  // `next` is cleared even when the handle was not found; the mixer's walk relies on this to stop
  // at a removed handle.
  h->next = nullptr;
  h->in_list = false;
  HandleState* expected = h;
  // Cleared only when the IO thread's current handle is this one.
  g_io_current.compare_exchange_strong(expected, nullptr);
  lumo_unlock(&g_locks.list);
}

HandleState* list_head() { return g_list_head; }

}  // namespace lumo
