// lumo_close: waits for everything that may still touch the handle (async
// slices, the IO thread, the mixer), then releases it in reverse order of the open.
#include <cstring>

#include "base/allocator.h"
#include "core/handle.h"
#include "core/services.h"
#include "core/sound_system.h"

extern "C" void lumo_close(HLUMO handle) {
  using namespace lumo;
  if (!handle) return;
  HandleState* h = state_of(handle);
  const CoreServices& svc = core_services();

  h->closing.store(1);
  lumo_pause(h, 1);
  if (svc.async_close) svc.async_close(h);
  if (h->in_list) lumo_list_remove(h);

  GlobalLocks& g = global_locks();
  if (h->io_thread_serves && named_lock_created(&h->io_lock)) {
    // Waits for a read in progress.
    lumo_lock_pair(&g.list, &h->io_lock);
    HandleState* self = h;
    g_io_current.compare_exchange_strong(self, nullptr);
    lumo_unlock(&h->io_lock);
    lumo_unlock(&g.list);
  }
  if (h->sound_thread_serves && named_lock_created(&h->sound_lock)) {
    lumo_lock_pair(&g.list, &h->sound_lock);  // waits for a mix in progress
    lumo_unlock(&h->sound_lock);
    lumo_unlock(&g.list);
  }

  if (h->played_track_count > 0) {
    lumo_lock(&g.sound);
    for (uint32_t j = 0; j < h->played_track_count; ++j) {
      if (h->tracks[j].driver.close) h->tracks[j].driver.close(&h->tracks[j]);
    }
    playing_track_count() -= h->played_track_count;
    lumo_unlock(&g.sound);
  }
  const int32_t first_kind = h->tracks[0].kind;

  lumo_free(h->sound_block);
  if (h->reader_open) {
    lumo_lock(&g.io);
    if (h->io.close) h->io.close(&h->io);
    lumo_unlock(&g.io);
  }
  lumo_free(h->io_block);
  lumo_free(h->preload_block);

  if (named_lock_created(&h->io_lock)) named_lock_destroy(&h->io_lock);
  if (named_lock_created(&h->priority_io_lock)) named_lock_destroy(&h->priority_io_lock);
  if (named_lock_created(&h->sound_lock)) named_lock_destroy(&h->sound_lock);
  lumo_free(h->planes_block);
  lumo_free(h->output_map);
  lumo_free(h->second_map);

  const bool keep_threads = (h->flags & LUMO_OPEN_KEEP_THREADS) != 0;
  if (h->sound_thread_serves && first_kind <= 0 && svc.sound_thread_release) {
    svc.sound_thread_release(!keep_threads);
  }
  if (h->io_thread_serves && svc.io_thread_release) {
    lumo_lock(&g.io);
    svc.io_thread_release(!keep_threads);
    lumo_unlock(&g.io);
  }

  uint32_t distance = 0;
  std::memcpy(&distance, reinterpret_cast<uint8_t*>(h) - 4, 4);
  uint8_t* block = reinterpret_cast<uint8_t*>(h) - distance;
  h->~HandleState();
  std::memset(static_cast<void*>(h), 0, sizeof(HandleState));
  lumo_free(block);
}
