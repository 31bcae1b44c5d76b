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

// (f + 8) >> 4 in one instruction: the rounded high product with 2^11 is
// exactly that for every 16-bit f.
inline __m256i round_shift4(__m256i f) { return _mm256_mulhrs_epi16(f, _mm256_set1_epi16(2048)); }

inline __m256i six_tap(__m256i m2, __m256i m1, __m256i p0, __m256i p1, __m256i p2, __m256i p3) {
  const __m256i outer = _mm256_srai_epi16(_mm256_add_epi16(m2, p3), 1);
  const __m256i centre =
      _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_add_epi16(p0, p1), _mm256_set1_epi16(19)), 1);
  const __m256i inner = _mm256_slli_epi16(_mm256_add_epi16(m1, p2), 1);
  return round_shift4(_mm256_sub_epi16(_mm256_add_epi16(outer, centre), inner));
}

// Byte shuffles that pair the taps of equal weight for the multiply-add. The
// low lane holds source columns -2..13 (outputs 0-7), the high lane columns
// 3..18 (outputs 8-15); output x of a lane pairs bytes x + a and x + b.
template <int A, int B>
inline __m256i pair_control() {
  alignas(32) int8_t c[32];
  for (int x = 0; x < 8; ++x) {
    c[2 * x] = static_cast<int8_t>(x + A), c[2 * x + 1] = static_cast<int8_t>(x + B);
    c[16 + 2 * x] = static_cast<int8_t>(x + 3 + A), c[17 + 2 * x] = static_cast<int8_t>(x + 3 + B);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(c));
}

struct HorizontalTaps {
  __m256i outer = pair_control<0, 5>(), centre = pair_control<2, 3>(), inner = pair_control<1, 4>();
};

// The horizontal filter of one row, unclamped words in column order.
inline __m256i horizontal(const HorizontalTaps& t, const uint8_t* s) {
  const __m256i v =
      _mm256_inserti128_si256(_mm256_castsi128_si256(load16(s - 2)), load16(s + 3), 1);
  const __m256i outer = _mm256_srai_epi16(
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, t.outer), _mm256_set1_epi8(1)), 1);
  const __m256i centre = _mm256_srai_epi16(
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, t.centre), _mm256_set1_epi8(19)), 1);
  const __m256i inner = _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, t.inner), _mm256_set1_epi8(-2));
  return round_shift4(_mm256_add_epi16(_mm256_add_epi16(outer, centre), inner));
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
    const HorizontalTaps taps;
    for (int y = 0; y < 16; y += 2)
      store_rows(dst + y * dp, dst + (y + 1) * dp, horizontal(taps, src + y * sp),
                 horizontal(taps, src + (y + 1) * sp));
  } else {
    // Horizontal pass over 21 rows, kept unclamped, then the vertical pass.
    const HorizontalTaps taps;
    __m256i h[21];
    for (int k = 0; k < 21; ++k) h[k] = horizontal(taps, src + (k - 2) * sp);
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
