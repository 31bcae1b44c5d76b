/*
 * Chooses the SDL back end for track outputs. sdl_sound_system maps a /Z value to a setup
 * function. That setup checks whether the output can work here and returns the open function that
 * tracks call later. The ring and block opens build a static factory on their first call, and the
 * ring factory also carries the processor count.
 */
#include "sound/sdl/sdl_sound_systems.h"

#include "lumo/lumo_sdl_sound.h"

#include "sound/sdl/sdl_audio.h"
#include "sound/sdl/sdl_devices.h"
#include "threads/processors.h"

namespace lumo {
namespace {

uint32_t processors() {
  lumo_count_processors();
  return processor_count();
}

int ring_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t flags,
              HLUMO h) {
  static const RingDeviceFactory factory{create_sdl_ring_device, nullptr, processors()};
  return ring_output_open(t, rate, bits, channels, flags, h, factory);
}

int block_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t flags,
               HLUMO h) {
  static const BlockDeviceFactory factory{create_sdl_block_device, nullptr};
  return block_output_open(t, rate, bits, channels, flags, h, factory);
}

int multichannel_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels,
                      uint32_t flags, HLUMO h) {
  return voice_output_open(t, rate, bits, channels, flags, h, sdl_voice_engine());
}

}  // namespace

// Opens a 44.1 kHz 16-bit stereo device and closes it at once. A failure returns null, so the ring
// output is not offered.
SoundTrackOpen sdl_ring_system(void*) {
  // Open a device once to prove sound works here.
  SDL_AudioSpec got{};
  const SDL_AudioDeviceID dev = sdl_open_pcm_device(44100, 16, 2, nullptr, nullptr, &got);
  if (dev == 0) return nullptr;
  SDL_CloseAudioDevice(dev);
  return ring_open;
}

SoundTrackOpen sdl_block_system(void*) { return block_open; }

SoundTrackOpen sdl_multichannel_system(void*) {
  return sdl_voice_engine() ? multichannel_open : nullptr;
}

// Any other value, negative ones included, falls back to the ring.
SoundSystemSetup sdl_sound_system(int32_t output) {
  if (output == 1) return sdl_block_system;
  if (output == 2) return sdl_multichannel_system;
  return sdl_ring_system;
}

}  // namespace lumo

extern "C" LumoSoundSystem lumo_sdl_sound_system(int output) {
  return lumo::sdl_sound_system(output);
}
