// SSE2 float-to-PCM conversion: the scalar reference's samples, eight at a time.
#include <emmintrin.h>

#include "audio/audio_pcm.h"

namespace lumo::audio {

// The conversion instruction rounds to nearest even and gives 0x80000000 for
// anything outside the 32-bit range; the pack saturates to 16 bits.
void pcm_from_floats_sse2(const float* in, float scale, uint32_t count, uint8_t* out) {
  const __m128 s = _mm_set1_ps(scale);
  uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in + k), s));
    const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in + k + 4), s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_packs_epi32(lo, hi));
  }
  pcm_from_floats_scalar(in + k, scale, count - k, out + 2 * k);
}

void pcm_interleave_two_sse2(const float* ch0, const float* ch1, float scale, uint32_t count,
                             uint8_t* out) {
  const __m128 s = _mm_set1_ps(scale);
  uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m128i a = _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(ch0 + k), s)),
                                      _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(ch0 + k + 4), s)));
    const __m128i b = _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(ch1 + k), s)),
                                      _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(ch1 + k + 4), s)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), _mm_unpacklo_epi16(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k + 16), _mm_unpackhi_epi16(a, b));
  }
  pcm_interleave_two_scalar(ch0 + k, ch1 + k, scale, count - k, out + 4 * k);
}

}  // namespace lumo::audio
