// Half-pel 16x16 prediction using the byte multiply-add: each pair of taps
// with equal weight is one multiply-add over interleaved pixels.
#include <tmmintrin.h>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::ssse3 {
namespace {

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sixteen filtered pixels as signed words, lo for pixels 0..7 and hi for 8..15, not yet clamped.
struct Row {
  __m128i lo, hi;
};

// Six-tap filter of 16 pixels given as the six tap vectors (bytes).
inline Row six_tap_bytes(__m128i m2, __m128i m1, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
  // maddubs multiplies unsigned pixel bytes by signed weight bytes and adds each pair, giving m2 +
  // p3, 19 * (p0 + p1) or -2 * (m1 + p2) per word; the largest, 19 * 510 = 9690, stays under the
  // saturation limit.
  const __m128i ones = _mm_set1_epi8(1), nineteen = _mm_set1_epi8(19), minus2 = _mm_set1_epi8(-2);
  const __m128i round = _mm_set1_epi16(8);
  // Pairs interleaved: (m2, p3), (p0, p1), (m1, p2).
  auto half = [&](__m128i outer_pair, __m128i centre_pair, __m128i inner_pair) {
    // Halving outer and centre first matches six_tap_words; the weights total 1/2 + 1/2 + 19 - 4 =
    // 16, so a flat area of 100 gives 100 + 1900 - 400 + 8 = 1608, and 1608 >> 4 = 100.
    const __m128i outer = _mm_srai_epi16(_mm_maddubs_epi16(outer_pair, ones), 1);
    const __m128i centre = _mm_srai_epi16(_mm_maddubs_epi16(centre_pair, nineteen), 1);
    const __m128i inner = _mm_maddubs_epi16(inner_pair, minus2);
    return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(outer, centre), _mm_add_epi16(inner, round)),
                          4);
  };
  return {half(_mm_unpacklo_epi8(m2, p3), _mm_unpacklo_epi8(p0, p1), _mm_unpacklo_epi8(m1, p2)),
          half(_mm_unpackhi_epi8(m2, p3), _mm_unpackhi_epi8(p0, p1), _mm_unpackhi_epi8(m1, p2))};
}

// Reads bytes s - 2 through s + 18 for the 16 outputs.
inline Row horizontal(const uint8_t* s) {
  return six_tap_bytes(load16(s - 2), load16(s - 1), load16(s), load16(s + 1), load16(s + 2),
                       load16(s + 3));
}

// The same filter on words (the second pass of the two-axis case).
inline __m128i six_tap_words(__m128i m2, __m128i m1, __m128i p0, __m128i p1, __m128i p2,
                             __m128i p3) {
  // The inputs are unclamped horizontal results in -64..319: taps of 255 everywhere but the inner
  // pair give (255 + 4845 + 8) >> 4 = 319, inner taps of 255 alone give (-1020 + 8) >> 4 = -64,
  // and 19 * 638 still fits in 16 bits.
  const __m128i outer = _mm_srai_epi16(_mm_add_epi16(m2, p3), 1);
  const __m128i centre =
      _mm_srai_epi16(_mm_mullo_epi16(_mm_add_epi16(p0, p1), _mm_set1_epi16(19)), 1);
  const __m128i inner = _mm_slli_epi16(_mm_add_epi16(m1, p2), 1);
  const __m128i f = _mm_sub_epi16(_mm_add_epi16(outer, centre), inner);
  return _mm_srai_epi16(_mm_add_epi16(f, _mm_set1_epi16(8)), 4);
}

inline void store_row(uint8_t* d, const Row& r) { store16(d, _mm_packus_epi16(r.lo, r.hi)); }

}  // namespace

// Index 0 copies, 1 filters vertically, 2 horizontally, and any other value filters both ways; the
// vertical cases read rows -2 through 18 relative to src.
template <int Index>
void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  const intptr_t sp = src_pitch;
  if constexpr (Index == 0) {
    for (int y = 0; y < 16; ++y) store16(dst + intptr_t{y} * dst_pitch, load16(src + y * sp));
  } else if constexpr (Index == 1) {
    __m128i w[6];
    // w slides over six source rows: rows -2..2 are preloaded, output row y loads row y + 3, and
    // the copy loop moves the window down by one.
    for (int k = 0; k < 5; ++k) w[k] = load16(src + (k - 2) * sp);
    for (int y = 0; y < 16; ++y) {
      w[5] = load16(src + (y + 3) * sp);
      store_row(dst + intptr_t{y} * dst_pitch, six_tap_bytes(w[0], w[1], w[2], w[3], w[4], w[5]));
      for (int k = 0; k < 5; ++k) w[k] = w[k + 1];
    }
  } else if constexpr (Index == 2) {
    for (int y = 0; y < 16; ++y) store_row(dst + intptr_t{y} * dst_pitch, horizontal(src + y * sp));
  } else {
    // Horizontal pass over 21 rows, kept unclamped, then the vertical pass.
    Row h[21];
    for (int k = 0; k < 21; ++k) h[k] = horizontal(src + (k - 2) * sp);
    for (int y = 0; y < 16; ++y) {
      const Row* r = h + y;
      store_row(dst + intptr_t{y} * dst_pitch,
                {six_tap_words(r[0].lo, r[1].lo, r[2].lo, r[3].lo, r[4].lo, r[5].lo),
                 six_tap_words(r[0].hi, r[1].hi, r[2].hi, r[3].hi, r[4].hi, r[5].hi)});
    }
  }
}

template void predict_16x16_hpel<0>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<1>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<2>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<3>(const uint8_t*, uint8_t*, int32_t, int32_t);

}  // namespace lumo::gen2::ssse3
