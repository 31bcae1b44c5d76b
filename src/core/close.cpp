// lumo_close: waits for everything that may still touch the handle (async
// slices, the IO thread, the mixer), then releases it in reverse order of the
// open. A failed open releases its half-built handle the same way.
#include <cstring>

#include "base/allocator.h"
#include "core/handle.h"
#include "core/open_stages.h"
#include "core/services.h"
#include "core/sound_system.h"

namespace lumo {
namespace {

// Leaves the instance list and waits until neither shared thread is inside
// the handle: a read or a mix in progress.
void leave_shared_threads(HandleState* h) {
  if (h->in_list) lumo_list_remove(h);
  GlobalLocks& g = global_locks();
  if (h->io.io_thread_serves && named_lock_created(&h->io_lock)) {
    lumo_lock_pair(&g.list, &h->io_lock);
    HandleState* self = h;
    g_io_current.compare_exchange_strong(self, nullptr);
    lumo_unlock(&h->io_lock);
    lumo_unlock(&g.list);
  }
  if (h->sound.sound_thread_serves && named_lock_created(&h->sound_lock)) {
    lumo_lock_pair(&g.list, &h->sound_lock);
    lumo_unlock(&h->sound_lock);
    lumo_unlock(&g.list);
  }
}

void close_sound_outputs(HandleState* h) {
  if (h->played_track_count == 0) return;
  GlobalLocks& g = global_locks();
  lumo_lock(&g.sound);
  for (uint32_t j = 0; j < h->played_track_count; ++j) {
    if (h->sound.tracks[j].driver.close) h->sound.tracks[j].driver.close(&h->sound.tracks[j]);
  }
  playing_track_count() -= h->played_track_count;
  lumo_unlock(&g.sound);
}

void destroy_instance_locks(HandleState* h) {
  if (named_lock_created(&h->io_lock)) named_lock_destroy(&h->io_lock);
  if (named_lock_created(&h->priority_io_lock)) named_lock_destroy(&h->priority_io_lock);
  if (named_lock_created(&h->sound_lock)) named_lock_destroy(&h->sound_lock);
}

// The handle's use of the shared threads ends; the last use stops them
// unless the caller keeps them.
void release_shared_threads(HandleState* h, int32_t first_kind) {
  const CoreServices& svc = core_services();
  const bool keep_threads = (h->flags & LUMO_OPEN_KEEP_THREADS) != 0;
  if (h->sound.sound_thread_serves && first_kind <= 0 && svc.sound_thread_release) {
    svc.sound_thread_release(!keep_threads);
  }
  if (h->io.io_thread_serves && svc.io_thread_release) {
    lumo_lock(&global_locks().io);
    svc.io_thread_release(!keep_threads);
    lumo_unlock(&global_locks().io);
  }
}

void free_handle_block(HandleState* h) {
  uint32_t distance = 0;
  std::memcpy(&distance, reinterpret_cast<uint8_t*>(h) - 4, 4);
  uint8_t* block = reinterpret_cast<uint8_t*>(h) - distance;
  h->~HandleState();
  std::memset(static_cast<void*>(h), 0, sizeof(HandleState));
  lumo_free(block);
}

}  // namespace

void close_reader(IoProvider* io) {
  lumo_lock(&global_locks().io);
  if (io->close) io->close(io);
  lumo_unlock(&global_locks().io);
}

void release_handle(HandleState* h) {
  leave_shared_threads(h);
  close_sound_outputs(h);
  const int32_t first_kind = h->sound.tracks ? h->sound.tracks[0].kind : 0;

  lumo_free(h->owned.sound);
  if (h->io.reader_open) close_reader(&h->io.provider);
  lumo_free(h->owned.io);
  lumo_free(h->owned.preload);

  destroy_instance_locks(h);
  lumo_free(h->owned.planes);
  lumo_free(h->decode.output_map);
  lumo_free(h->decode.second_map);

  release_shared_threads(h, first_kind);
  free_handle_block(h);
}

}  // namespace lumo

extern "C" void lumo_close(HLUMO handle) {
  using namespace lumo;
  if (!handle) return;
  HandleState* h = state_of(handle);
  const CoreServices& svc = core_services();

  h->decode.closing.store(1);
  lumo_pause(h, 1);
  if (svc.async_close) svc.async_close(h);
  release_handle(h);
}
