/* Lumo's sound outputs on SDL2 audio (library lumo-sdl).
 *
 *   lumo_set_sound_system(lumo_sdl_sound_system(0));
 *
 * installs the looping-buffer output before the handles are opened. SDL's
 * audio subsystem is initialised on first use. */
#ifndef LUMO_LUMO_SDL_SOUND_H
#define LUMO_LUMO_SDL_SOUND_H

#include "lumo/lumo_sound.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The sound system of an output: 0 one looping buffer per track, 1 queued
 * blocks per track, 2 one voice per track on a multichannel device with a
 * level per speaker. Any other value gives output 0. */
LumoSoundSystem lumo_sdl_sound_system(int output);

#ifdef __cplusplus
}
#endif

#endif
