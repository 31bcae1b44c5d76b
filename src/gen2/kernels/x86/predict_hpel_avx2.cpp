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

// The value of v, hidden from the optimiser: a multiply by a known constant
// would otherwise become four shifts and adds.
inline __m256i opaque(__m256i v) {
  __asm__("" : "+x"(v));
  return v;
}

inline __m256i six_tap(__m256i nineteen, __m256i m2, __m256i m1, __m256i p0, __m256i p1, __m256i p2,
                       __m256i p3) {
  const __m256i outer = _mm256_srai_epi16(_mm256_add_epi16(m2, p3), 1);
  const __m256i centre =
      _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_add_epi16(p0, p1), nineteen), 1);
  const __m256i inner = _mm256_slli_epi16(_mm256_add_epi16(m1, p2), 1);
  return round_shift4(_mm256_sub_epi16(_mm256_add_epi16(outer, centre), inner));
}

// The vertical filter over rows given by next(k) for k = -2..18, a window of
// seven rows at a time (two output rows per step), unrolled so that the window
// stays in registers without copies.
template <typename Next>
inline void vertical(uint8_t* dst, intptr_t dp, Next next) {
  const __m256i nineteen = opaque(_mm256_set1_epi16(19));
  __m256i w[7];
  for (int k = 0; k < 5; ++k) w[k] = next(k - 2);
#pragma GCC unroll 8
  for (int y = 0; y < 16; y += 2) {
    w[5] = next(y + 3);
    w[6] = next(y + 4);
    store_rows(dst + y * dp, dst + (y + 1) * dp,
               six_tap(nineteen, w[0], w[1], w[2], w[3], w[4], w[5]),
               six_tap(nineteen, w[1], w[2], w[3], w[4], w[5], w[6]));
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
    const HorizontalTaps taps;
#pragma GCC unroll 8
    for (int y = 0; y < 16; y += 2)
      store_rows(dst + y * dp, dst + (y + 1) * dp, horizontal(taps, src + y * sp),
                 horizontal(taps, src + (y + 1) * sp));
  } else {
    // Horizontal pass, kept unclamped, then the vertical pass over its rows.
    const HorizontalTaps taps;
    vertical(dst, dp, [&](int k) { return horizontal(taps, src + k * sp); });
  }
}

template void predict_16x16_hpel<0>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<1>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<2>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<3>(const uint8_t*, uint8_t*, int32_t, int32_t);

}  // namespace lumo::gen2::avx2
