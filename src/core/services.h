// Services of other layers the playback core calls: the IO thread, the sound
// mixing thread and the asynchronous decode threads. A layer installs its
// entries when it exists; a null entry means the service is not available,
// and the core then works without it (reads on the caller's thread, no mixing
// thread, no asynchronous slices).
#pragma once

#include <cstdint>

#include "lumo/lumo.h"
#include "core/sound_track.h"

namespace lumo {

struct CoreServices {
  // IO thread: start or join (1 when it serves), release one use (stopping it
  // when the last use goes and `stop_when_idle`), wake it.
  int (*io_thread_start)();
  void (*io_thread_release)(bool stop_when_idle);
  void (*io_thread_wake)();

  // Sound mixing thread.
  int (*sound_thread_start)();
  void (*sound_thread_release)(bool stop_when_idle);
  void (*sound_thread_wake)();
  void (*sound_mix_handle)(HLUMO h);
  uint32_t (*sound_insert_lead_in)(SoundTrack* track);

  // Asynchronous decoding: the close hook waits for a handle's outstanding slices.
  void (*async_close)(HLUMO h);
};

const CoreServices& core_services();
void set_core_services(const CoreServices& services);

}  // namespace lumo
