// Scalar reference of the float-to-PCM conversion.
#include <cmath>
#include <cstring>

#include "audio/audio_pcm.h"

namespace lumo::audio {
namespace {

inline int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

inline int16_t sample(float x, float scale) {
  const float v = x * scale;
  // Also false for NaN.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return -32768;
  // std::nearbyint rounds in the current rounding mode, to nearest even by default, as the SSE2
  // conversion does; the range test above keeps the int32 cast defined.
  return saturate16(static_cast<int32_t>(std::nearbyint(v)));
}

// memcpy stores at byte 2k with no alignment demand on out.
inline void store16(uint8_t* out, uint32_t k, int16_t v) { std::memcpy(out + 2 * k, &v, 2); }

}  // namespace

void pcm_from_floats_scalar(const float* in, float scale, uint32_t count, uint8_t* out) {
  for (uint32_t k = 0; k < count; ++k) store16(out, k, sample(in[k], scale));
}

void pcm_interleave_two_scalar(const float* ch0, const float* ch1, float scale, uint32_t count,
                               uint8_t* out) {
  for (uint32_t k = 0; k < count; ++k) {
    // Both samples are read before the four bytes at 4k are written, so out may begin at ch0.
    const int16_t a = sample(ch0[k], scale), b = sample(ch1[k], scale);
    store16(out, 2 * k, a);
    store16(out, 2 * k + 1, b);
  }
}

}  // namespace lumo::audio
