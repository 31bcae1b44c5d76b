// SDL audio devices for the sound outputs.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace lumo {

// Starts SDL's audio subsystem once for the process; false when there is none.
bool sdl_audio_ready();

// Opens a playback device for 8-bit unsigned or 16-bit PCM at exactly the
// given format (SDL converts for the hardware), running at once; 0 on failure.
SDL_AudioDeviceID sdl_open_pcm_device(uint32_t rate, uint32_t bits, uint32_t channels,
                                      SDL_AudioCallback callback, void* user,
                                      SDL_AudioSpec* obtained);

// Silence byte of a PCM format.
inline uint8_t pcm_silence(uint32_t bits) { return bits == 8 ? 128 : 0; }

// Scales interleaved PCM in place by a left and a right gain (1.0 = as is).
void scale_pcm(uint8_t* data, uint32_t bytes, uint32_t bits, uint32_t channels, float left,
               float right);

}  // namespace lumo
