// The process-wide mixing thread: wakes every few milliseconds, walks the
// instance list and feeds each handle's outputs. It never blocks on a lock a
// handle's owner may hold: busy handles are skipped and retried 2 ms later.
#include <atomic>
#include <new>

#include "core/handle.h"
#include "core/services.h"
#include "core/sound_service.h"
#include "core/wake_semaphore.h"
#include "threads/thread.h"

namespace lumo {
namespace {

constexpr int32_t kMixIntervalMs = 13;
constexpr int32_t kRetryMs = 2;
constexpr uint32_t kStackBytes = 32768;
constexpr uint32_t kProcessorSpec = 0x2FFF0;

// Guarded by the global sound lock, except the marks the thread reads.
struct MixerThread {
  uint32_t uses = 0;
  bool running = false;
  std::atomic<bool> quit{false};
  WakeSemaphore* wake = nullptr;
  LumoThread thread;
  std::atomic<int32_t> wait_ms{kMixIntervalMs};
};
MixerThread g_mixer;

void lower_wait(int32_t ms) {
  int32_t cur = g_mixer.wait_ms.load();
  while ((cur < 0 || cur > ms) && !g_mixer.wait_ms.compare_exchange_weak(cur, ms)) {
  }
}

using GlobalMixer = int (*)(SoundTrack*, uint32_t);

// One pass over the instance list; returns the quit mark.
bool mix_pass() {
  GlobalMixer global_mixer = nullptr;
  for (;;) {
    if (g_mixer.quit.load() || !global_locks_ready()) return g_mixer.quit.load();
    GlobalLocks& g = global_locks();
    lumo_lock(&g.list);
    bool restart = false;
    for (HandleState* h = list_head(); h;) {
      if (h->decode.closing.load() || h->played_track_count == 0 ||
          !named_lock_created(&h->sound_lock)) {
        h = h->next;
        continue;
      }
      if (!lumo_try_lock(&h->sound_lock, 0)) {
        lower_wait(kRetryMs);
        h = h->next;
        continue;
      }
      lumo_unlock(&g.list);
      g_mixer.wait_ms.store(kMixIntervalMs);
      if (!h->decode.closing.load() && h->played_track_count > 0) {
        const int32_t kind = h->sound.tracks[0].kind;
        if (kind == kTrackFedByThread || kind == kTrackFedByThread2) {
          sound_mix_handle(h);
        } else if (kind < 0) {
          global_mixer = h->sound.tracks[0].driver.unlock;
          lower_wait(-kind);
        }
      }
      // A thread holding an instance lock only tries the list lock.
      const bool relisted = lumo_try_lock(&g.list, kRetryMs);
      // Removal from the list clears `next`, so a handle taken out while it
      // was mixed simply ends this walk.
      HandleState* next = relisted ? h->next : nullptr;
      lumo_unlock(&h->sound_lock);
      if (!relisted) {
        if (g_mixer.quit.load()) return true;
        restart = true;
        break;
      }
      h = next;
    }
    if (!restart) {
      lumo_unlock(&g.list);
      break;
    }
  }
  if (global_mixer) {
    NamedLock* sound = &global_locks().sound;
    if (lumo_try_lock(sound, 0)) {
      global_mixer(nullptr, 0);
      lumo_unlock(sound);
    } else {
      lower_wait(kRetryMs);
    }
  }
  return g_mixer.quit.load();
}

uint32_t thread_body(void* argument) {
  auto* wake = static_cast<WakeSemaphore*>(argument);
  for (;;) {
    wake->wait(g_mixer.wait_ms.load());
    if (mix_pass()) return 0;
  }
}

void stop_locked() {
  if (!g_mixer.running) return;
  g_mixer.quit.store(true);
  g_mixer.wake->release(4);
  lumo_thread_join(&g_mixer.thread);
  delete g_mixer.wake;
  g_mixer.wake = nullptr;
  g_mixer.uses = 0;
  g_mixer.running = false;
}

}  // namespace

int sound_thread_start() {
  lumo_global_init();
  NamedLock* sound = &global_locks().sound;
  lumo_lock(sound);
  int ok = 1;
  if (g_mixer.running) {
    g_mixer.uses++;
  } else {
    g_mixer.quit.store(false);
    g_mixer.wait_ms.store(kMixIntervalMs);
    g_mixer.wake = new (std::nothrow) WakeSemaphore(16384);
    if (g_mixer.wake && lumo_thread_start(&g_mixer.thread, thread_body, g_mixer.wake, kStackBytes,
                                          lumo_priority_relative(2), kProcessorSpec, "Lumo Snd")) {
      g_mixer.uses = 1;
      g_mixer.running = true;
    } else {
      delete g_mixer.wake;
      g_mixer.wake = nullptr;
      ok = 0;
    }
  }
  lumo_unlock(sound);
  return ok;
}

void sound_thread_release(bool stop_when_idle) {
  if (!global_locks_ready()) return;
  NamedLock* sound = &global_locks().sound;
  lumo_lock(sound);
  if (g_mixer.uses > 0 && --g_mixer.uses == 0) {
    if (stop_when_idle) {
      stop_locked();
    } else {
      g_mixer.wait_ms.store(-1);  // sleeps until the next open wakes it
    }
  }
  lumo_unlock(sound);
}

void sound_thread_stop() {
  if (!global_locks_ready()) return;
  NamedLock* sound = &global_locks().sound;
  lumo_lock(sound);
  stop_locked();
  lumo_unlock(sound);
}

void sound_thread_wake() {
  // The semaphore lives while the thread runs; reading it needs the lock.
  if (!global_locks_ready()) return;
  NamedLock* sound = &global_locks().sound;
  lumo_lock(sound);
  if (g_mixer.running && g_mixer.wake) g_mixer.wake->release(1);
  lumo_unlock(sound);
}

int32_t sound_thread_wait_ms() { return g_mixer.wait_ms.load(); }
bool sound_thread_running() { return g_mixer.running; }
uint32_t sound_thread_uses() { return g_mixer.uses; }

void install_sound_services() {
  CoreServices s = core_services();
  s.sound_thread_start = sound_thread_start;
  s.sound_thread_release = sound_thread_release;
  s.sound_thread_wake = sound_thread_wake;
  s.sound_mix_handle = sound_mix_handle;
  s.sound_insert_lead_in = sound_insert_lead_in;
  set_core_services(s);
}

}  // namespace lumo
