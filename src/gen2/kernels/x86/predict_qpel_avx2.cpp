// Quarter-pel 8x8 prediction, two rows per vector: each row's pixels are
// interleaved with their right neighbours, so one byte multiply-add applies
// the two horizontal weights of a row at once.
#include <immintrin.h>

#include <cstring>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::avx2 {
namespace {

inline __m128i load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The upper eight bytes of v, to any address.
inline void store_high64(uint8_t* p, __m128i v) {
  const int64_t w = _mm_extract_epi64(v, 1);
  std::memcpy(p, &w, 8);
}

}  // namespace

template <int Index>
void predict_8x8_qpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  constexpr int fx = Index >> 2, fy = Index & 3;
  constexpr int wa = (4 - fx) * (4 - fy), wb = fx * (4 - fy), wc = (4 - fx) * fy, wd = fx * fy;
  const intptr_t sp = src_pitch, dp = dst_pitch;
  if constexpr (Index == 0) {
    for (int y = 0; y < 8; ++y)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dp), load8(src + y * sp));
  } else {
    // Row k as (pixel x, pixel x + 1) byte pairs; column 8 and row 8 are read
    // only where their weight is non-zero.
    constexpr int rows = fy ? 9 : 8;
    __m128i pairs[rows];
    for (int k = 0; k < rows; ++k) {
      const uint8_t* r = src + k * sp;
      pairs[k] = _mm_unpacklo_epi8(load8(r), fx ? load8(r + 1) : _mm_setzero_si128());
    }
    const __m256i top_weights = _mm256_set1_epi16(static_cast<int16_t>(wa | (wb << 8)));
    const __m256i bottom_weights = _mm256_set1_epi16(static_cast<int16_t>(wc | (wd << 8)));
    // (sum + 8) >> 4 as the rounded high product with 2^11.
    const __m256i round_shift4 = _mm256_set1_epi16(2048);
    const auto row_pair = [&](int y) {
      __m256i sum = _mm256_maddubs_epi16(_mm256_set_m128i(pairs[y + 1], pairs[y]), top_weights);
      if constexpr (fy != 0)
        sum = _mm256_add_epi16(
            sum,
            _mm256_maddubs_epi16(_mm256_set_m128i(pairs[y + 2], pairs[y + 1]), bottom_weights));
      return _mm256_mulhrs_epi16(sum, round_shift4);
    };
    for (int y = 0; y < 8; y += 4) {
      // Packing works per lane: rows y and y + 2 in the low lane, y + 1 and y + 3 in the high.
      const __m256i bytes = _mm256_packus_epi16(row_pair(y), row_pair(y + 2));
      const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dp), lo);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (y + 1) * dp), hi);
      store_high64(dst + (y + 2) * dp, lo);
      store_high64(dst + (y + 3) * dp, hi);
    }
  }
}

#define LUMO_INSTANCE(i) \
  template void predict_8x8_qpel<i>(const uint8_t*, uint8_t*, int32_t, int32_t)
LUMO_INSTANCE(0);
LUMO_INSTANCE(1);
LUMO_INSTANCE(2);
LUMO_INSTANCE(3);
LUMO_INSTANCE(4);
LUMO_INSTANCE(5);
LUMO_INSTANCE(6);
LUMO_INSTANCE(7);
LUMO_INSTANCE(8);
LUMO_INSTANCE(9);
LUMO_INSTANCE(10);
LUMO_INSTANCE(11);
LUMO_INSTANCE(12);
LUMO_INSTANCE(13);
LUMO_INSTANCE(14);
LUMO_INSTANCE(15);
#undef LUMO_INSTANCE

}  // namespace lumo::gen2::avx2
