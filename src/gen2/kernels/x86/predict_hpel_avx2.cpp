// Half-pel 16x16 prediction with one 16-lane word vector per row.
#include <immintrin.h>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::avx2 {
namespace {

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m256i widen(const uint8_t* p) { return _mm256_cvtepu8_epi16(load16(p)); }

inline __m256i six_tap(__m256i m2, __m256i m1, __m256i p0, __m256i p1, __m256i p2, __m256i p3) {
  const __m256i outer = _mm256_srai_epi16(_mm256_add_epi16(m2, p3), 1);
  const __m256i centre =
      _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_add_epi16(p0, p1), _mm256_set1_epi16(19)), 1);
  const __m256i inner = _mm256_slli_epi16(_mm256_add_epi16(m1, p2), 1);
  const __m256i f = _mm256_sub_epi16(_mm256_add_epi16(outer, centre), inner);
  return _mm256_srai_epi16(_mm256_add_epi16(f, _mm256_set1_epi16(8)), 4);
}

inline __m256i horizontal(const uint8_t* s) {
  return six_tap(widen(s - 2), widen(s - 1), widen(s), widen(s + 1), widen(s + 2), widen(s + 3));
}

// Clamps two rows of 16 words to bytes and stores them.
inline void store_rows(uint8_t* d0, uint8_t* d1, __m256i r0, __m256i r1) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8);
  store16(d0, _mm256_castsi256_si128(packed));
  store16(d1, _mm256_extracti128_si256(packed, 1));
}

// The vertical filter over rows given by next(k) for k = -2..18, a window of
// seven rows at a time (two output rows per step), unrolled so that the window
// stays in registers without copies or spills.
template <typename Next>
inline void vertical(uint8_t* dst, intptr_t dp, Next next) {
  __m256i w[7];
  for (int k = 0; k < 5; ++k) w[k] = next(k - 2);
#pragma GCC unroll 8
  for (int y = 0; y < 16; y += 2) {
    w[5] = next(y + 3);
    w[6] = next(y + 4);
    store_rows(dst + y * dp, dst + (y + 1) * dp, six_tap(w[0], w[1], w[2], w[3], w[4], w[5]),
               six_tap(w[1], w[2], w[3], w[4], w[5], w[6]));
    for (int k = 0; k < 5; ++k) w[k] = w[k + 2];
  }
}

}  // namespace

template <int Index>
void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  const intptr_t sp = src_pitch, dp = dst_pitch;
  if constexpr (Index == 0) {
    for (int y = 0; y < 16; ++y) store16(dst + y * dp, load16(src + y * sp));
  } else if constexpr (Index == 1) {
    vertical(dst, dp, [&](int k) { return widen(src + k * sp); });
  } else if constexpr (Index == 2) {
    for (int y = 0; y < 16; y += 2)
      store_rows(dst + y * dp, dst + (y + 1) * dp, horizontal(src + y * sp),
                 horizontal(src + (y + 1) * sp));
  } else {
    // Horizontal pass, kept unclamped, then the vertical pass over its rows.
    vertical(dst, dp, [&](int k) { return horizontal(src + k * sp); });
  }
}

template void predict_16x16_hpel<0>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<1>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<2>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<3>(const uint8_t*, uint8_t*, int32_t, int32_t);

}  // namespace lumo::gen2::avx2
