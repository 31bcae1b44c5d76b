#include "audio/audio_pcm.h"

#include <cmath>
#include <cstring>

#include "lumo/lumo_base.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumo::audio {
namespace {

inline int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

inline int16_t sample(float x, float scale) {
  const float v = x * scale;
  // Also false for NaN.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return -32768;
  return saturate16(static_cast<int32_t>(std::nearbyint(v)));
}

inline void store16(uint8_t* out, uint32_t k, int16_t v) { std::memcpy(out + 2 * k, &v, 2); }

}  // namespace

void pcm_from_floats_scalar(const float* in, float scale, uint32_t count, uint8_t* out) {
  for (uint32_t k = 0; k < count; ++k) store16(out, k, sample(in[k], scale));
}

void pcm_interleave_two_scalar(const float* ch0, const float* ch1, float scale, uint32_t count,
                               uint8_t* out) {
  for (uint32_t k = 0; k < count; ++k) {
    const int16_t a = sample(ch0[k], scale), b = sample(ch1[k], scale);
    store16(out, 2 * k, a);
    store16(out, 2 * k + 1, b);
  }
}

#if defined(__SSE2__)
namespace {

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

const bool kUseSse2 = (lumo_cpu_features() & LUMO_CPU_SSE2) != 0;

}  // namespace
#endif

void pcm_from_floats(const float* in, float scale, uint32_t count, uint8_t* out) {
#if defined(__SSE2__)
  if (kUseSse2) return pcm_from_floats_sse2(in, scale, count, out);
#endif
  pcm_from_floats_scalar(in, scale, count, out);
}

void pcm_interleave_two(const float* ch0, const float* ch1, float scale, uint32_t count, uint8_t* out) {
#if defined(__SSE2__)
  if (kUseSse2) return pcm_interleave_two_sse2(ch0, ch1, scale, count, out);
#endif
  pcm_interleave_two_scalar(ch0, ch1, scale, count, out);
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
