// Locks that carry a name for the profiler's lock trace, the four global
// locks, and the instance list of handles served by the shared threads.
#pragma once

#include <atomic>

#include "lumo/lumo.h"
#include "threads/lock.h"

namespace lumo {

struct NamedLock {
  LumoLock lock;
  const char* name = nullptr;
};

bool named_lock_create(NamedLock* l, const char* name, uint32_t kind);
void named_lock_destroy(NamedLock* l);
bool named_lock_created(const NamedLock* l);

void lumo_lock(NamedLock* l);
// Tries once; with a non-zero timeout waits up to it (as the lock's kind allows).
bool lumo_try_lock(NamedLock* l, uint32_t timeout_ms);
void lumo_unlock(NamedLock* l);
// Takes the list lock and an instance lock without ever waiting for one
// while holding the other.
void lumo_lock_pair(NamedLock* list, NamedLock* instance);

struct GlobalLocks {
  NamedLock list;   // "Lumo list mutex"
  NamedLock sound;  // "Lumo global sound mutex"
  NamedLock io;     // "Lumo global io mutex"
  NamedLock blit;   // "Lumo global blit mutex"
};

// Creates the global locks once; every open calls it.
void lumo_global_init();
bool global_locks_ready();
GlobalLocks& global_locks();

// Instance list (newest first), linked through the handles.
struct HandleState;
void lumo_list_add(HandleState* h);
void lumo_list_remove(HandleState* h);
HandleState* list_head();  // caller holds the list lock

// The handle the IO thread is reading for (guarded by the list lock).
extern std::atomic<HandleState*> g_io_current;

}  // namespace lumo
