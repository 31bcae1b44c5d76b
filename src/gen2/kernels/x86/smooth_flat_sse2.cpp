// SSE2 flat-block smoothing, fixed-point and single-precision variants.
#include <emmintrin.h>

#include "gen2/kernels/kernel_variants.h"
#include "gen2/kernels/x86/smooth_select_sse2.h"
#include "gen2/kernels/smooth_weights.h"

namespace lumo::gen2::sse2 {
namespace {

// z + 4 + left term + right term for the eight columns of one row.
inline __m128i horizontal_stage(int16_t z, int16_t l, int16_t r) {
  // Aligned loads, so kLeftTermK and kRightTermK must be 16-byte aligned; lane x holds the weight
  // for column x.
  const __m128i kl = _mm_load_si128(reinterpret_cast<const __m128i*>(kLeftTermK));
  const __m128i kr = _mm_load_si128(reinterpret_cast<const __m128i*>(kRightTermK));
  // Levels are masked to 13 bits upstream, so l - z lies in -8191..8191 and fits the 16-bit cast.
  const __m128i dl = _mm_set1_epi16(static_cast<int16_t>(l - z));
  const __m128i dr = _mm_set1_epi16(static_cast<int16_t>(r - z));
  const __m128i base = _mm_set1_epi16(static_cast<int16_t>(z + 4));
  // mulhi keeps the high half of each signed 32-bit product, that is (d * k) >> 16, which scales
  // the difference by k / 65536.
  return _mm_add_epi16(_mm_add_epi16(base, _mm_mulhi_epi16(dl, kl)), _mm_mulhi_epi16(dr, kr));
}

// The blend is separable: each of the three neighbour rows is first blended across columns, then
// each output row blends the up and down results toward the centre using the same tables indexed
// by row.
void smooth_fixed_block(const int16_t* v, uint8_t* dst, int32_t pitch) {
  const __m128i hu = horizontal_stage(v[kU], v[kUL], v[kUR]);
  const __m128i hc = horizontal_stage(v[kC], v[kL], v[kR]);
  const __m128i hd = horizontal_stage(v[kD], v[kDL], v[kDR]);
  const __m128i du = _mm_sub_epi16(hu, hc);
  // The +4 added in horizontal_stage cancels in du and dd but stays in hc, so it rounds the final
  // shift by 3 exactly once.
  const __m128i dd = _mm_sub_epi16(hd, hc);
  for (int y = 0; y < 8; ++y) {
    const __m128i up = _mm_mulhi_epi16(du, _mm_set1_epi16(kLeftTermK[y]));
    const __m128i down = _mm_mulhi_epi16(dd, _mm_set1_epi16(kRightTermK[y]));
    // Dividing by 8 turns the 13-bit level scale into pixels; packus clamps anything outside
    // 0..255.
    const __m128i px = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(hc, up), down), 3);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + intptr_t{y} * pitch),
                     _mm_packus_epi16(px, px));
  }
}

// Same sum as the AVX2 form, but each row is built from two four-lane halves. _mm_load_ps needs
// 16-byte-aligned weights.
void smooth_float_block(const int16_t* v, uint8_t* dst, int32_t pitch) {
  __m128 level[kNeighbourCount];
  for (int n = 0; n < kNeighbourCount; ++n) level[n] = _mm_set1_ps(static_cast<float>(v[n]));
  const __m128 rounding = _mm_set1_ps(kSmoothRounding);
  for (int y = 0; y < 8; ++y) {
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
      // i selects columns 0..3 (h = 0) or 4..7 (h = 1) of row y.
      const int i = 8 * y + 4 * h;
      // Same order of products and sums as the reference; weight-0 terms add +0.
      __m128 sum = _mm_mul_ps(_mm_load_ps(&kSmoothWeights[0][i]), level[0]);
      for (int n = 1; n < kNeighbourCount; ++n)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(&kSmoothWeights[n][i]), level[n]));
      half[h] = _mm_cvttps_epi32(_mm_add_ps(sum, rounding));
    }
    // Saturating pack of the two halves into eight words in column order.
    const __m128i words = _mm_packs_epi32(half[0], half[1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + intptr_t{y} * pitch),
                     _mm_packus_epi16(words, words));
  }
}

}  // namespace

// Selector bits choose which of the two blocks are written, as in smooth_flat_float. Levels are
// selected once for both blocks.
template <int Selector>
void smooth_flat_fixed(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch) {
  if constexpr (Selector != 0) {
    const PairLevels levels = select_pair_levels(above, own, below, thresholds);
    if constexpr (Selector & 1) smooth_fixed_block(levels.v[0], dst, dst_pitch);
    if constexpr (Selector & 2) smooth_fixed_block(levels.v[1], dst + 8, dst_pitch);
  }
}

template <int Selector>
void smooth_flat_float(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch) {
  if constexpr (Selector != 0) {
    const PairLevels levels = select_pair_levels(above, own, below, thresholds);
    if constexpr (Selector & 1) smooth_float_block(levels.v[0], dst, dst_pitch);
    if constexpr (Selector & 2) smooth_float_block(levels.v[1], dst + 8, dst_pitch);
  }
}

// Each Selector value instantiates both the fixed-point and float variants.
#define LUMO_SMOOTH_INSTANCES(S)                                                        \
  template void smooth_flat_fixed<S>(const uint16_t*, const uint16_t*, const uint16_t*, \
                                     const int16_t*, uint8_t*, int32_t);                \
  template void smooth_flat_float<S>(const uint16_t*, const uint16_t*, const uint16_t*, \
                                     const int16_t*, uint8_t*, int32_t);
LUMO_SMOOTH_INSTANCES(0)
LUMO_SMOOTH_INSTANCES(1)
LUMO_SMOOTH_INSTANCES(2)
LUMO_SMOOTH_INSTANCES(3)
#undef LUMO_SMOOTH_INSTANCES

}  // namespace lumo::gen2::sse2
