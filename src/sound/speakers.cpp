/*
 * Reads the speaker layout of a handle's output and passes speaker levels and volume to the driver
 * hooks of each played track. Driver calls run under the instance sound lock, the lock the mixing
 * thread feeds outputs under. A track whose driver lacks a hook is skipped or reported as 0.
 */
#include "sound/speakers.h"

#include "core/handle.h"
#include "core/sound_service.h"
#include "lumo/lumo_sound.h"

namespace lumo {

uint32_t sound_output_speakers(HLUMO handle) {
  if (!handle) return 0;
  const HandleState* h = state_of(handle);
  // Before any track is played this reports 0, even if the output stored a channel count.
  return h->played_track_count > 0 ? h->sound.output_speakers : 0;
}

int sound_set_speakers(HLUMO handle, uint32_t track, const float* levels, uint32_t speakers,
                       uint32_t flags) {
  if (!handle) return 0;
  HandleState* h = state_of(handle);
  // Returns 0 for a track out of range or a driver without the hook.
  if (track >= h->played_track_count) return 0;
  SoundTrack* t = &h->sound.tracks[track];
  if (!t->driver.set_speakers) return 0;
  sound_lock_instance(handle);
  t->driver.set_speakers(t, levels, speakers, flags);
  sound_unlock_instance(handle);
  return 1;
}

}  // namespace lumo

extern "C" uint32_t lumo_sound_speakers(HLUMO h) { return lumo::sound_output_speakers(h); }

extern "C" int lumo_set_track_speakers(HLUMO h, uint32_t track, const float* levels,
                                       uint32_t speakers, uint32_t flags) {
  return levels ? lumo::sound_set_speakers(h, track, levels, speakers, flags) : 0;
}

// Returns 1 when at least one track took the level.
extern "C" int lumo_set_sound_volume(HLUMO handle, int32_t level) {
  if (!handle) return 0;
  lumo::HandleState* h = lumo::state_of(handle);
  int any = 0;
  // The mixing thread feeds the outputs under this lock.
  lumo::sound_lock_instance(handle);
  for (uint32_t i = 0; i < h->played_track_count; ++i) {
    lumo::SoundTrack* t = &h->sound.tracks[i];
    if (!t->driver.set_volume) continue;
    t->driver.set_volume(t, level);
    any = 1;
  }
  lumo::sound_unlock_instance(handle);
  return any;
}
