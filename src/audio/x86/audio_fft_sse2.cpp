// Radix-4 passes two columns (k, k + 1) at a time: one register holds the
// complex values of both.
#include <emmintrin.h>

#include "audio/audio_fft.h"
#include "audio/audio_fft_steps.h"

namespace lumo::audio {
namespace {

// Lanes (re0, im0, re1, im1). z * w with w given as (wr0, wr0, wr1, wr1) and
// (wi0, wi0, wi1, wi1): re = zr wr + -(zi wi), im = zi wr + zr wi, which are
// the scalar form's values exactly.
inline __m128 multiply(__m128 z, __m128 wr, __m128 wi, __m128 negate_re) {
  const __m128 swapped = _mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_add_ps(_mm_mul_ps(z, wr), _mm_xor_ps(_mm_mul_ps(swapped, wi), negate_re));
}

struct Pair {
  __m128 re, im;
};

inline Pair twiddle_pair(fft::Complex a, fft::Complex b) {
  return {_mm_setr_ps(a.re, a.re, b.re, b.re), _mm_setr_ps(a.im, a.im, b.im, b.im)};
}

}  // namespace

void complex_fft_sse2(uint32_t m, float* a, const float* table, uint32_t table_size, bool inverse) {
  using namespace fft;
  const __m128 negate_re = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, INT32_MIN, 0));
  const __m128 negate_im = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
  // +i turns (re, im) into (-im, re); -i into (im, -re).
  const __m128 turn_sign = inverse ? negate_re : negate_im;
  for (uint32_t s = first_passes(m, a, inverse); s < m; s *= 4) {
    for (uint32_t k = 0; k < s; k += 2) {
      const Twiddles w0 = twiddles(table, table_size, s, k, inverse);
      const Twiddles w1 = twiddles(table, table_size, s, k + 1, inverse);
      const Pair p1 = twiddle_pair(w0.w1, w1.w1), p2 = twiddle_pair(w0.w2, w1.w2),
                 p3 = twiddle_pair(w0.w3, w1.w3);
      for (uint32_t g = k; g < m; g += 4 * s) {
        float* z = a + 2 * g;
        const __m128 a0 = _mm_loadu_ps(z);
        const __m128 a2 = multiply(_mm_loadu_ps(z + 2 * s), p2.re, p2.im, negate_re);
        const __m128 a1 = multiply(_mm_loadu_ps(z + 4 * s), p1.re, p1.im, negate_re);
        const __m128 a3 = multiply(_mm_loadu_ps(z + 6 * s), p3.re, p3.im, negate_re);
        const __m128 t0 = _mm_add_ps(a0, a2), t1 = _mm_sub_ps(a0, a2), t2 = _mm_add_ps(a1, a3);
        const __m128 d = _mm_sub_ps(a1, a3);
        const __m128 t3 = _mm_xor_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1)), turn_sign);
        _mm_storeu_ps(z, _mm_add_ps(t0, t2));
        _mm_storeu_ps(z + 2 * s, _mm_add_ps(t1, t3));
        _mm_storeu_ps(z + 4 * s, _mm_sub_ps(t0, t2));
        _mm_storeu_ps(z + 6 * s, _mm_sub_ps(t1, t3));
      }
    }
  }
}

}  // namespace lumo::audio
