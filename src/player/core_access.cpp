/*
 * Reaches into a handle's internal state for two things the player needs: setting the level of
 * every played sound track, and reading the file's frame rate.
 */
#include "player/core_access.h"

#include "core/handle.h"
#include "core/sound_service.h"

namespace lumo::player {

// Returns false for a null handle, or when none of the played tracks has a volume setter.
bool set_track_levels(HLUMO handle, int32_t level) {
  if (!handle) return false;
  HandleState* h = state_of(handle);
  bool any = false;
  // The mixing thread feeds the outputs under this lock.
  sound_lock_instance(handle);
  for (uint32_t i = 0; i < h->played_track_count; ++i) {
    SoundTrack* t = &h->tracks[i];
    if (!t->driver.set_volume) continue;
    t->driver.set_volume(t, level);
    any = true;
  }
  sound_unlock_instance(handle);
  return any;
}

// The outputs are set before the null check, so a null handle still leaves rate 0 and divisor 1.
void file_frame_rate(HLUMO handle, uint32_t* rate, uint32_t* rate_div) {
  *rate = 0;
  *rate_div = 1;
  if (!handle) return;
  const HandleState* h = state_of(handle);
  *rate = h->file_frame_rate;
  *rate_div = h->file_frame_rate_div;
}

}  // namespace lumo::player
