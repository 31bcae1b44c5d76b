// With the multichannel sound output (/Z2) each played track gets speakers of
// its own, in track order from speaker 0.
#pragma once

#include <cstdint>
#include <vector>

#include "lumo/lumo.h"

namespace lumo::player {

struct SpeakerLevels {
  uint32_t speakers = 0;      // rows in `levels`
  std::vector<float> levels;  // per speaker: the level of source channel 1, then 2
};

// `channels` of each played track, in order. A stereo track takes the next
// two speakers (left, right); a mono track one, or two when it is the last
// track and the 1st, 5th or 7th one.
std::vector<SpeakerLevels> assign_speakers(const std::vector<uint32_t>& channels);

// Sets the levels on each played track of the handle.
void apply_speakers(HLUMO h);

}  // namespace lumo::player
