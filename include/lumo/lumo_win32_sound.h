/* Lumo's sound outputs on Windows (DirectSound, waveOut and XAudio2 2.7).
 *
 *   lumo_set_sound_system(lumo_win32_sound_system(0));
 *
 * installs the DirectSound output before the handles are opened. DirectSound
 * uses the process's main window for its cooperative level: install it once
 * that window exists. */
#ifndef LUMO_LUMO_WIN32_SOUND_H
#define LUMO_LUMO_WIN32_SOUND_H

#include "lumo/lumo_sound.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The sound system of an output: 0 DirectSound (one looping buffer per
 * track), 1 waveOut (queued blocks per track), 2 XAudio2 (one voice per track
 * with a level per speaker). Any other value gives output 0. */
LumoSoundSystem lumo_win32_sound_system(int output);

#ifdef __cplusplus
}
#endif

#endif
