// The three sound systems on SDL audio, for lumo_set_sound_system.
#pragma once

#include <cstdint>

#include "core/sound_track.h"

namespace lumo {

SoundTrackOpen sdl_ring_system(void* argument);   // "/Z0": one looping buffer per track
SoundTrackOpen sdl_block_system(void* argument);  // "/Z1": eight queued blocks per track
SoundTrackOpen sdl_multichannel_system(
    void* argument);  // "/Z2": one voice per track, speaker matrix

// The setup for a "/Z" value: 1 blocks, 2 multichannel, anything else the ring.
SoundSystemSetup sdl_sound_system(int32_t output);

}  // namespace lumo
