// The Windows devices behind the three outputs.
#pragma once

#include <cstdint>

#include "core/sound_track.h"
#include "sound/block_output.h"
#include "sound/ring_output.h"
#include "sound/voice_output.h"

namespace lumo {

// DirectSound, loaded at run time: false when DSOUND.DLL or DirectSoundCreate
// is missing. Tried once per process.
bool dsound_load();
// The shared device object, one use per track: false when it cannot be made.
bool dsound_use();
void dsound_release();
RingDevice* create_dsound_ring_device(void* context, uint32_t rate, uint32_t bits,
                                      uint32_t channels, uint32_t buffer_bytes);

BlockDevice* create_waveout_block_device(void* context, uint32_t rate, uint32_t bits,
                                         uint32_t channels);

// The process's XAudio2 engine with its mastering voice (created on first
// use, kept); null when it cannot be made.
VoiceEngine* xaudio2_voice_engine();

// The three sound systems for lumo_set_sound_system.
SoundTrackOpen dsound_system(void* argument);   // "/Z0"
SoundTrackOpen waveout_system(void* argument);  // "/Z1"
SoundTrackOpen xaudio2_system(void* argument);  // "/Z2"

// The setup for a "/Z" value: 1 waveOut, 2 XAudio2, anything else DirectSound.
SoundSystemSetup win32_sound_system(int32_t output);

}  // namespace lumo
