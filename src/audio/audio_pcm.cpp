/*
 * Blends the first n = 1 << shift samples of a block with the previous block's tail by a linear
 * ramp.
 */
#include "audio/audio_pcm.h"

#include <cstring>

namespace lumo::audio {
namespace {

inline int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

void crossfade(const int16_t* previous_tail, uint8_t* block, uint32_t shift) {
  const int32_t n = 1 << shift;
  for (int32_t i = 0; i < n; ++i) {
    int16_t c;
    std::memcpy(&c, block + 2 * i, 2);
    // The weights n - i and i sum to n, so the shift divides by n.
    const int32_t mixed = (previous_tail[i] * (n - i) + c * i) >> shift;
    c = saturate16(mixed);
    std::memcpy(block + 2 * i, &c, 2);
  }
}

}  // namespace lumo::audio
