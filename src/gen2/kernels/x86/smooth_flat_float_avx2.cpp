// Single-precision flat-block smoothing with one eight-lane vector per row.
#include <immintrin.h>

#include "gen2/kernels/kernel_variants.h"
#include "gen2/kernels/x86/smooth_select_sse2.h"
#include "gen2/kernels/smooth_weights.h"

namespace lumo::gen2::avx2 {
namespace {

// Each output pixel at row y, column x is the sum over n of kSmoothWeights[n][8y + x] * v[n], plus
// kSmoothRounding, truncated and clamped to 0..255. _mm256_load_ps requires every weight row to be
// 32-byte aligned.
void smooth_float_block(const int16_t* v, uint8_t* dst, int32_t pitch) {
  __m256 level[kNeighbourCount];
  // Each neighbour level is broadcast to all eight column lanes.
  for (int n = 0; n < kNeighbourCount; ++n) level[n] = _mm256_set1_ps(static_cast<float>(v[n]));
  const __m256 rounding = _mm256_set1_ps(kSmoothRounding);
  for (int y = 0; y < 8; ++y) {
    // Same order of products and sums as the reference; weight-0 terms add +0.
    __m256 sum = _mm256_mul_ps(_mm256_load_ps(&kSmoothWeights[0][8 * y]), level[0]);
    for (int n = 1; n < kNeighbourCount; ++n)
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_load_ps(&kSmoothWeights[n][8 * y]), level[n]));
    // cvtt truncates toward zero, so the rounding constant must be added first.
    const __m256i ints = _mm256_cvttps_epi32(_mm256_add_ps(sum, rounding));
    // Joins the two four-lane halves into eight words in column order, saturating to 16 bits;
    // packus then clamps them to bytes.
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(ints), _mm256_extracti128_si256(ints, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + intptr_t{y} * pitch),
                     _mm_packus_epi16(words, words));
  }
}

}  // namespace

// Bit 0 of Selector writes block 1 at dst and bit 1 writes block 2 at dst + 8. Selector 0 reads
// and writes nothing.
template <int Selector>
void smooth_flat_float(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch) {
  if constexpr (Selector != 0) {
    const PairLevels levels = select_pair_levels(above, own, below, thresholds);
    if constexpr (Selector & 1) smooth_float_block(levels.v[0], dst, dst_pitch);
    if constexpr (Selector & 2) smooth_float_block(levels.v[1], dst + 8, dst_pitch);
  }
}

// Instantiates all four Selector values, since the template is defined only in this file.
#define LUMO_SMOOTH_INSTANCE(S)                                                         \
  template void smooth_flat_float<S>(const uint16_t*, const uint16_t*, const uint16_t*, \
                                     const int16_t*, uint8_t*, int32_t);
LUMO_SMOOTH_INSTANCE(0)
LUMO_SMOOTH_INSTANCE(1)
LUMO_SMOOTH_INSTANCE(2)
LUMO_SMOOTH_INSTANCE(3)
#undef LUMO_SMOOTH_INSTANCE

}  // namespace lumo::gen2::avx2
