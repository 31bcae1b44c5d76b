// The floating mode's inverse transform of four blocks: a scalar reference and
// an SSE2 version with one block per lane. Both perform the same rounded
// single-precision operations in the same order, so their samples are equal.
#include "gen2/float_transform.h"

#include <cstdint>

#include "gen2/coefficient_tables.h"
#include "gen2/float_butterfly.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumo::gen2 {
namespace {

// Truncation toward zero with the out-of-range result of the processor's
// conversion (the most negative integer), then 16-bit saturation and the
// bias removal with 16-bit wrap.
int16_t float_to_sample(float f) {
  int32_t i;
  if (f > -2147483648.0f && f < 2147483648.0f) {
    i = static_cast<int32_t>(f);
  } else {
    i = INT32_MIN;
  }
  i = i < -32768 ? -32768 : (i > 32767 ? 32767 : i);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i) - 512u));
}

}  // namespace

void float_inverse_transform_scalar(const int32_t* levels, uint32_t q, const float* matrix,
                                    const int32_t* dc, int16_t (*out)[64]) {
  const float mult = kFloatAcMultiplier[q];
  float factor[64];
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t c = 0; c < 8; ++c) factor[8 * r + c] = matrix[8 * c + r] * mult;
  }
  for (uint32_t b = 0; b < 4; ++b) {
    float in[64];
    in[0] = static_cast<float>(dc[b]) * 0.125f + 512.5f;
    for (uint32_t i = 1; i < 64; ++i) in[i] = static_cast<float>(levels[4 * i + b]) * factor[i];
    float p[8][8];  // pass 1: row k, column c
    for (uint32_t c = 0; c < 8; ++c) {
      float x[8], y[8];
      for (uint32_t k = 0; k < 8; ++k) x[k] = in[8 * k + c];
      float_butterfly(x, y);
      for (uint32_t k = 0; k < 8; ++k) p[k][c] = y[k];
    }
    for (uint32_t k = 0; k < 8; ++k) {
      float y[8];
      float_butterfly(p[k], y);
      for (uint32_t n = 0; n < 8; ++n) out[b][8 * k + n] = float_to_sample(y[n]);
    }
  }
}

#if defined(__SSE2__)
namespace {

// The butterfly on four lanes (one block each).
void butterfly4(const __m128* x, __m128* y) {
  const __m128 k1 = _mm_set1_ps(kFloatK1), k2 = _mm_set1_ps(kFloatK2), k3 = _mm_set1_ps(kFloatK3),
               k4 = _mm_set1_ps(kFloatK4);
  const __m128 s17 = _mm_add_ps(x[1], x[7]), d17 = _mm_sub_ps(x[1], x[7]);
  const __m128 s35 = _mm_add_ps(x[3], x[5]), d35 = _mm_sub_ps(x[3], x[5]);
  const __m128 s26 = _mm_add_ps(x[2], x[6]), s04 = _mm_add_ps(x[0], x[4]);
  const __m128 h = _mm_add_ps(s35, s17);
  const __m128 o = _mm_add_ps(s26, s04);
  const __m128 t = _mm_mul_ps(_mm_sub_ps(d17, d35), k1);
  const __m128 u = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(d35, k2), t), h);
  const __m128 v = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x[2], x[6]), k3), s26);
  const __m128 wv = _mm_sub_ps(x[0], x[4]);
  const __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(s17, s35), k3), u);
  const __m128 g = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(d17, k4), t), d);
  const __m128 e = _mm_sub_ps(s04, s26);
  const __m128 vw = _mm_add_ps(v, wv), wmv = _mm_sub_ps(wv, v);
  y[0] = _mm_add_ps(h, o);
  y[1] = _mm_add_ps(u, vw);
  y[2] = _mm_add_ps(d, wmv);
  y[3] = _mm_sub_ps(e, g);
  y[4] = _mm_add_ps(g, e);
  y[5] = _mm_sub_ps(wmv, d);
  y[6] = _mm_sub_ps(vw, u);
  y[7] = _mm_sub_ps(o, h);
}

}  // namespace

void float_inverse_transform_sse2(const int32_t* levels, uint32_t q, const float* matrix,
                                  const int32_t* dc, int16_t (*out)[64]) {
  const float mult = kFloatAcMultiplier[q];
  __m128 in[64];
  in[0] =
      _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dc))),
                            _mm_set1_ps(0.125f)),
                 _mm_set1_ps(512.5f));
  for (uint32_t i = 1; i < 64; ++i) {
    const float factor = matrix[8 * (i & 7) + (i >> 3)] * mult;
    const __m128 lv =
        _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 4 * i)));
    in[i] = _mm_mul_ps(lv, _mm_set1_ps(factor));
  }
  __m128 p[8][8];  // pass 1: row k, column c
  for (uint32_t c = 0; c < 8; ++c) {
    __m128 x[8], y[8];
    for (uint32_t k = 0; k < 8; ++k) x[k] = in[8 * k + c];
    butterfly4(x, y);
    for (uint32_t k = 0; k < 8; ++k) p[k][c] = y[k];
  }
  const __m128i bias = _mm_set1_epi16(512);
  for (uint32_t k = 0; k < 8; ++k) {
    __m128 y[8];
    butterfly4(p[k], y);
    alignas(16) int16_t s[8][4];  // sample n of row k, per block
    for (uint32_t n = 0; n < 8; n += 2) {
      const __m128i a = _mm_packs_epi32(_mm_cvttps_epi32(y[n]), _mm_cvttps_epi32(y[n + 1]));
      _mm_store_si128(reinterpret_cast<__m128i*>(s[n]), _mm_sub_epi16(a, bias));
    }
    for (uint32_t b = 0; b < 4; ++b) {
      for (uint32_t n = 0; n < 8; ++n) out[b][8 * k + n] = s[n][b];
    }
  }
}
#endif

void float_inverse_transform(const int32_t* levels, uint32_t q, const float* matrix,
                             const int32_t* dc, int16_t (*out)[64]) {
#if defined(__SSE2__)
  float_inverse_transform_sse2(levels, q, matrix, dc, out);
#else
  float_inverse_transform_scalar(levels, q, matrix, dc, out);
#endif
}

}  // namespace lumo::gen2
