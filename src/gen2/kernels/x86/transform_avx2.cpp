// AVX2 inverse transform of two blocks side by side (one per 128-bit lane,
// every step lane-local) and residual add on whole 16-pixel rows.
#include <immintrin.h>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::lanes {
namespace {

// Wrapping 16-bit add and subtract. These must be declared before transform_1d.h is included,
// because the template finds them by ordinary lookup.
inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
// Arithmetic shift, so negative intermediates keep their sign.
template <int N>
inline __m256i sra(__m256i a) {
  return _mm256_srai_epi16(a, N);
}

}  // namespace
}  // namespace lumo::gen2::lanes

#include "gen2/kernels/x86/transform_1d.h"

namespace lumo::gen2::avx2 {
namespace {

using lanes::transform_1d;

// Transposes the 8x8 block of each lane.
inline void transpose_8x8_lanes(const __m256i in[8], __m256i out[8]) {
  // AVX2 unpacks act inside each 128-bit lane, so the three rounds at 16, 32 and 64 bits transpose
  // the two blocks independently. out[n] holds column n of each block.
  const __m256i a0 = _mm256_unpacklo_epi16(in[0], in[1]), a1 = _mm256_unpackhi_epi16(in[0], in[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(in[2], in[3]), a3 = _mm256_unpackhi_epi16(in[2], in[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(in[4], in[5]), a5 = _mm256_unpackhi_epi16(in[4], in[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(in[6], in[7]), a7 = _mm256_unpackhi_epi16(in[6], in[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  out[0] = _mm256_unpacklo_epi64(b0, b4);
  out[1] = _mm256_unpackhi_epi64(b0, b4);
  out[2] = _mm256_unpacklo_epi64(b1, b5);
  out[3] = _mm256_unpackhi_epi64(b1, b5);
  out[4] = _mm256_unpacklo_epi64(b2, b6);
  out[5] = _mm256_unpackhi_epi64(b2, b6);
  out[6] = _mm256_unpacklo_epi64(b3, b7);
  out[7] = _mm256_unpackhi_epi64(b3, b7);
}

// The low lane takes eight coefficients from left and the high lane eight from right. Neither load
// needs alignment.
inline __m256i load_rows(const int16_t* left, const int16_t* right) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(right)), 1);
}

// As the single-block form: pass 1 down the stored columns, one transpose,
// pass 2 yields output row n in vector n, the left block in the low lane.
template <bool Low>
inline void transform_pair(int16_t* out, int32_t out_pitch, const int16_t* left,
                           const int16_t* right) {
  __m256i x[8], p[8], pt[8], q[8];
  if constexpr (Low) {
    // set_epi32 lists the highest dword first, so the mask keeps words 0..3 of each lane. Together
    // with zeroing x[4..7], only the top-left 4x4 coefficients of each block are used, whatever
    // memory holds elsewhere.
    const __m256i keep_low4 = _mm256_set_epi32(0, 0, -1, -1, 0, 0, -1, -1);
    for (int i = 0; i < 4; ++i)
      x[i] = _mm256_and_si256(load_rows(left + 8 * i, right + 8 * i), keep_low4);
    for (int i = 4; i < 8; ++i) x[i] = _mm256_setzero_si256();
  } else {
    for (int i = 0; i < 8; ++i) x[i] = load_rows(left + 8 * i, right + 8 * i);
  }
  // Pass 1 runs down the coefficient columns, the transpose turns columns into vectors, and pass 2
  // finishes the rows. Changing this order would change which axis each pass covers.
  transform_1d<Low>(x, p);
  transpose_8x8_lanes(p, pt);
  transform_1d<Low>(pt, q);
  // out_pitch is added to a byte pointer, so it counts bytes, not int16 elements. Each stored row
  // is 32 bytes: the left block's eight words, then the right block's.
  auto* dst = reinterpret_cast<uint8_t*>(out);
  // The final arithmetic shift by 6 is applied once, after both passes.
  for (int n = 0; n < 8; ++n)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + intptr_t{n} * out_pitch),
                        _mm256_srai_epi16(q[n], 6));
}

}  // namespace

void inverse_transform_8x8_pair(int16_t* out, int32_t out_pitch, const int16_t* left,
                                const int16_t* right) {
  transform_pair<false>(out, out_pitch, left, right);
}
// Uses only the top-left 4x4 coefficients of each block.
void inverse_transform_8x8_pair_low(int16_t* out, int32_t out_pitch, const int16_t* left,
                                    const int16_t* right) {
  transform_pair<true>(out, out_pitch, left, right);
}

// residual_pitch counts bytes. prediction holds 16 bytes per row with no padding. Two rows are
// handled per iteration.
void add_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual,
                       int32_t residual_pitch, const uint8_t* prediction) {
  const auto* res = reinterpret_cast<const uint8_t*>(residual);
  for (int r = 0; r < 8; r += 2) {
    __m256i sum[2];
    for (int k = 0; k < 2; ++k) {
      // Zero-extends the sixteen prediction bytes of one row to sixteen words.
      const __m256i pred = _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(prediction + 16 * (r + k))));
      const __m256i rows = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(res + intptr_t{r + k} * residual_pitch));
      // A wrapping 16-bit add; clamping to 0..255 happens only at the pack.
      sum[k] = _mm256_add_epi16(pred, rows);
    }
    // Packing works per lane: reorder to row r, then row r + 1.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum[0], sum[1]), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + intptr_t{r} * dst_pitch),
                     _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + intptr_t{r + 1} * dst_pitch),
                     _mm256_extracti128_si256(packed, 1));
  }
}

}  // namespace lumo::gen2::avx2
