// Speaker assignment for the multichannel output: the player reads the
// device's channel count and gives each played track its speaker levels.
#pragma once

#include <cstdint>

#include "lumo/lumo.h"

namespace lumo {

// Channel count of the device the handle's tracks play on (0 when its output
// has no speaker matrix).
uint32_t sound_output_speakers(HLUMO h);

// Sets played track `track`'s level matrix: `speakers` rows of two levels
// (one per source channel). Returns 0 when the output has no matrix.
int sound_set_speakers(HLUMO h, uint32_t track, const float* levels, uint32_t speakers,
                       uint32_t flags);

}  // namespace lumo
