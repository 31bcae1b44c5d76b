/*
 * Holds the installed sound system, its track-open operation and the count of playing tracks, all
 * changed under the global sound lock.
 */
#include "core/sound_system.h"

#include "core/named_lock.h"

namespace lumo {
namespace {
SoundSystemSetup g_system = nullptr;
SoundTrackOpen g_track_open = nullptr;
uint32_t g_playing_tracks = 0;
}  // namespace

}  // namespace lumo

using namespace lumo;

extern "C" int lumo_set_sound_system(LumoSoundSystem setup) {
  lumo_global_init();
  NamedLock* lock = &global_locks().sound;
  lumo_lock(lock);
  int result = 0;
  // Switching to a different system while any track plays is refused: nothing changes and 0 is
  // returned.
  if (g_system && g_system != setup && g_playing_tracks > 0) {
    result = 0;
  } else {
    g_system = setup;
    if (setup) {
      // A null open operation from the setup leaves the previous one in place.
      if (SoundTrackOpen open = setup(nullptr)) g_track_open = open;
    } else {
      g_track_open = nullptr;
    }
    result = g_track_open ? 1 : 0;
  }
  lumo_unlock(lock);
  return result;
}

namespace lumo {

SoundTrackOpen installed_track_open() { return g_track_open; }
uint32_t& playing_track_count() { return g_playing_tracks; }

}  // namespace lumo
