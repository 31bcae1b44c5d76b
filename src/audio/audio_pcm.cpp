#include "audio/audio_pcm.h"

#include <cstring>

#include "audio/audio_kernels.h"

namespace lumo::audio {
namespace {

inline int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

void pcm_from_floats(const float* in, float scale, uint32_t count, uint8_t* out) {
  audio_kernel_table().pcm_from_floats(in, scale, count, out);
}

void pcm_interleave_two(const float* ch0, const float* ch1, float scale, uint32_t count,
                        uint8_t* out) {
  audio_kernel_table().pcm_interleave_two(ch0, ch1, scale, count, out);
}

void crossfade(const int16_t* previous_tail, uint8_t* block, uint32_t shift) {
  const int32_t n = 1 << shift;
  for (int32_t i = 0; i < n; ++i) {
    int16_t c;
    std::memcpy(&c, block + 2 * i, 2);
    const int32_t mixed = (previous_tail[i] * (n - i) + c * i) >> shift;
    c = saturate16(mixed);
    std::memcpy(block + 2 * i, &c, 2);
  }
}

}  // namespace lumo::audio
