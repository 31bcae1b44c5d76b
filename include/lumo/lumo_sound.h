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

/* A sound system without a device, for programs that write or process the
 * sound themselves: lumo_set_sound_system(lumo_capture_sound). Each played
 * track's decoded sound waits in the handle until lumo_take_sound takes it. */
LumoSoundTrackOpen lumo_capture_sound(void* argument);

/* Format of played track `track` as its output opened it: samples per second,
 * bits per sample (8 or 16) and channels. Returns 0 when there is no such
 * track. */
int lumo_track_format(HLUMO h, uint32_t track, uint32_t* rate, uint32_t* bits, uint32_t* channels);

/* Copies up to `bytes` bytes of the sound decoded for captured track `track`
 * since the last call into `dest`, in the track's format, and returns how many
 * it copied (0 for a track a device plays). Call it on the thread that
 * decodes the handle, between frames, and often: sound decoded while the
 * handle's buffer is full is dropped. */
uint32_t lumo_take_sound(HLUMO h, uint32_t track, void* dest, uint32_t bytes);

/* Sets the level of every played track's output, in the output's own scale
 * (0 is silent; full is 32767 on outputs 0 and 2 of lumo_sdl_sound.h and
 * 65535 on output 1). Returns 1 when an output took it, 0 when no played
 * track has a level. */
int lumo_set_sound_volume(HLUMO h, int32_t level);

/* Outputs with a speaker matrix (the multichannel output): the device's
 * speaker count, 0 for the other outputs or when no track plays. */
uint32_t lumo_sound_speakers(HLUMO h);

/* Routes played track `track` to the device's speakers: `speakers` rows of two
 * levels, one per source channel. Returns 0 when the output has no matrix. */
int lumo_set_track_speakers(HLUMO h, uint32_t track, const float* levels, uint32_t speakers,
                            uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
