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

}  // namespace

template <int Index>
void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  const intptr_t sp = src_pitch, dp = dst_pitch;
  if constexpr (Index == 0) {
    for (int y = 0; y < 16; ++y) store16(dst + y * dp, load16(src + y * sp));
  } else if constexpr (Index == 1) {
    __m256i w[21];
    for (int k = 0; k < 21; ++k) w[k] = widen(src + (k - 2) * sp);
    for (int y = 0; y < 16; y += 2)
      store_rows(dst + y * dp, dst + (y + 1) * dp,
                 six_tap(w[y], w[y + 1], w[y + 2], w[y + 3], w[y + 4], w[y + 5]),
                 six_tap(w[y + 1], w[y + 2], w[y + 3], w[y + 4], w[y + 5], w[y + 6]));
  } else if constexpr (Index == 2) {
    for (int y = 0; y < 16; y += 2)
      store_rows(dst + y * dp, dst + (y + 1) * dp, horizontal(src + y * sp),
                 horizontal(src + (y + 1) * sp));
  } else {
    // Horizontal pass over 21 rows, kept unclamped, then the vertical pass.
    __m256i h[21];
    for (int k = 0; k < 21; ++k) h[k] = horizontal(src + (k - 2) * sp);
    for (int y = 0; y < 16; y += 2)
      store_rows(dst + y * dp, dst + (y + 1) * dp,
                 six_tap(h[y], h[y + 1], h[y + 2], h[y + 3], h[y + 4], h[y + 5]),
                 six_tap(h[y + 1], h[y + 2], h[y + 3], h[y + 4], h[y + 5], h[y + 6]));
  }
}

template void predict_16x16_hpel<0>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<1>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<2>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<3>(const uint8_t*, uint8_t*, int32_t, int32_t);

}  // namespace lumo::gen2::avx2
