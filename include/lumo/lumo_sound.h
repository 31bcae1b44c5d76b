/* Lumo decode library: the sound system that plays the handles' tracks.
 *
 * A sound system opens one output per played track. Until one is installed
 * handles open with their sound off (the tracks are still decoded when a
 * caller asks). A program that wants to hear the sound installs one before
 * opening, for example the SDL outputs of lumo_sdl_sound.h. */
#ifndef LUMO_LUMO_SOUND_H
#define LUMO_LUMO_SOUND_H

#include <stdint.h>

#include "lumo/lumo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A played track's record, owned by the library and filled by the output. */
typedef struct LumoSoundTrack LumoSoundTrack;

/* Opens the output of one track: zeroes the record, then fills its format and
 * operations. Returns non-zero on success. */
typedef int (*LumoSoundTrackOpen)(LumoSoundTrack* track, uint32_t rate, uint32_t bits,
                                  uint32_t channels, uint32_t working_flags, HLUMO h);

/* A sound system: called with a null argument, prepares its device and
 * returns its track-open operation (null when the device is unavailable). */
typedef LumoSoundTrackOpen (*LumoSoundSystem)(void* argument);

/* Installs a sound system for the handles opened from now on (null: none).
 * Refused (0) while tracks of another system play. Returns 1 when an
 * output can be opened. */
int lumo_set_sound_system(LumoSoundSystem system);

#ifdef __cplusplus
}
#endif

#endif
