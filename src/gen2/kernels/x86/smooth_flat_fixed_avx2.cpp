// Fixed-point flat-block smoothing of both blocks of a pair at once: block 1
// in the low eight word lanes, block 2 in the high eight, so that each output
// row of the pair is one vector.
#include <immintrin.h>

#include "gen2/kernels/kernel_variants.h"
#include "gen2/kernels/x86/smooth_select_sse2.h"
#include "gen2/kernels/smooth_weights.h"

namespace lumo::gen2::avx2 {
namespace {

inline __m256i pair_of(int16_t block1, int16_t block2) {
  return _mm256_set_m128i(_mm_set1_epi16(block2), _mm_set1_epi16(block1));
}

// z + 4 + left term + right term for the eight columns of one row of each block.
inline __m256i horizontal_stage(const PairLevels& lv, int centre, int left, int right) {
  const __m256i kl =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kLeftTermK)));
  const __m256i kr =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kRightTermK)));
  const int16_t* a = lv.v[0];
  const int16_t* b = lv.v[1];
  const __m256i z = pair_of(a[centre], b[centre]);
  const __m256i dl = _mm256_sub_epi16(pair_of(a[left], b[left]), z);
  const __m256i dr = _mm256_sub_epi16(pair_of(a[right], b[right]), z);
  const __m256i base = _mm256_add_epi16(z, _mm256_set1_epi16(4));
  return _mm256_add_epi16(_mm256_add_epi16(base, _mm256_mulhi_epi16(dl, kl)),
                          _mm256_mulhi_epi16(dr, kr));
}

}  // namespace

template <int Selector>
void smooth_flat_fixed(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch) {
  if constexpr (Selector != 0) {
    // Both blocks are computed; only the selected ones are stored.
    const PairLevels levels = select_pair_levels(above, own, below, thresholds);
    const __m256i hu = horizontal_stage(levels, kU, kUL, kUR);
    const __m256i hc = horizontal_stage(levels, kC, kL, kR);
    const __m256i hd = horizontal_stage(levels, kD, kDL, kDR);
    const __m256i du = _mm256_sub_epi16(hu, hc);
    const __m256i dd = _mm256_sub_epi16(hd, hc);
    for (int y = 0; y < 8; ++y) {
      const __m256i up = _mm256_mulhi_epi16(du, _mm256_set1_epi16(kLeftTermK[y]));
      const __m256i down = _mm256_mulhi_epi16(dd, _mm256_set1_epi16(kRightTermK[y]));
      const __m256i px = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(hc, up), down), 3);
      // Bytes of block 1 then block 2 in the low 16 bytes.
      const __m128i row =
          _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(px, px), 0x08));
      uint8_t* d = dst + intptr_t{y} * dst_pitch;
      if constexpr (Selector == 3) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), row);
      } else if constexpr (Selector == 1) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), row);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 8), _mm_srli_si128(row, 8));
      }
    }
  }
}

template void smooth_flat_fixed<0>(const uint16_t*, const uint16_t*, const uint16_t*,
                                   const int16_t*, uint8_t*, int32_t);
template void smooth_flat_fixed<1>(const uint16_t*, const uint16_t*, const uint16_t*,
                                   const int16_t*, uint8_t*, int32_t);
template void smooth_flat_fixed<2>(const uint16_t*, const uint16_t*, const uint16_t*,
                                   const int16_t*, uint8_t*, int32_t);
template void smooth_flat_fixed<3>(const uint16_t*, const uint16_t*, const uint16_t*,
                                   const int16_t*, uint8_t*, int32_t);

}  // namespace lumo::gen2::avx2
