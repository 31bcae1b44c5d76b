/*
 * Turns an output number into one of three setups; each setup checks its device and returns the
 * open function that tracks will use, or null when that device cannot serve. Each open function
 * joins a generic ring, block or voice output to its Windows device.
 */
#include "lumo/lumo_win32_sound.h"

#include "sound/win32/sound_devices_win32.h"
#include "threads/processors.h"

namespace lumo {
namespace {

uint32_t processors() {
  lumo_count_processors();
  return processor_count();
}

int dsound_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t flags,
                HLUMO h) {
  // Built on the first DirectSound open only, so processors are counted once and that count is
  // kept for every later track.
  static const RingDeviceFactory factory{create_dsound_ring_device, nullptr, processors()};
  return ring_output_open(t, rate, bits, channels, flags, h, factory);
}

int waveout_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t flags,
                 HLUMO h) {
  static const BlockDeviceFactory factory{create_waveout_block_device, nullptr};
  return block_output_open(t, rate, bits, channels, flags, h, factory);
}

int xaudio2_open(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t flags,
                 HLUMO h) {
  return voice_output_open(t, rate, bits, channels, flags, h, xaudio2_voice_engine());
}

}  // namespace

SoundTrackOpen dsound_system(void*) {
  if (!dsound_load()) return nullptr;
  // Make the device once to prove sound works here.
  if (!dsound_use()) return nullptr;
  dsound_release();
  return dsound_open;
}

// waveOut is not checked here: this setup always offers waveout_open.
SoundTrackOpen waveout_system(void*) { return waveout_open; }

SoundTrackOpen xaudio2_system(void*) { return xaudio2_voice_engine() ? xaudio2_open : nullptr; }

SoundSystemSetup win32_sound_system(int32_t output) {
  if (output == 1) return waveout_system;
  if (output == 2) return xaudio2_system;
  return dsound_system;
}

}  // namespace lumo

extern "C" LumoSoundSystem lumo_win32_sound_system(int output) {
  return lumo::win32_sound_system(output);
}
