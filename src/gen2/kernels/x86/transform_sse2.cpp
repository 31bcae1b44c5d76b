// SSE2 inverse transform, residual store/add and block sums.
#include <emmintrin.h>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::lanes {
namespace {

// The SSE2 counterparts of the lane operations that transform_1d.h calls.
inline __m128i add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
template <int N>
inline __m128i sra(__m128i a) {
  return _mm_srai_epi16(a, N);
}

}  // namespace
}  // namespace lumo::gen2::lanes

#include "gen2/kernels/x86/transform_1d.h"

namespace lumo::gen2::sse2 {
namespace {

using lanes::transform_1d;

// Three rounds of unpacks at 16, 32 and 64 bits. out[n] collects word n of every input row, that
// is, column n.
inline void transpose_8x8(const __m128i in[8], __m128i out[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
  const __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
  const __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
  const __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  out[0] = _mm_unpacklo_epi64(b0, b4);
  out[1] = _mm_unpackhi_epi64(b0, b4);
  out[2] = _mm_unpacklo_epi64(b1, b5);
  out[3] = _mm_unpackhi_epi64(b1, b5);
  out[4] = _mm_unpacklo_epi64(b2, b6);
  out[5] = _mm_unpackhi_epi64(b2, b6);
  out[6] = _mm_unpacklo_epi64(b3, b7);
  out[7] = _mm_unpackhi_epi64(b3, b7);
}

// Rows of the coefficient block are the lanes' columns, so pass 1 runs down
// the stored columns. After one transpose pass 2 yields output row n in
// vector n directly.
template <bool Low>
inline void transform(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  __m128i x[8], p[8], pt[8], q[8];
  if constexpr (Low) {
    // set_epi32 lists dwords high to low, so only words 0..3 survive. The low form therefore reads
    // the first four rows but uses just their first four coefficients.
    const __m128i keep_low4 = _mm_set_epi32(0, 0, -1, -1);
    for (int i = 0; i < 4; ++i)
      x[i] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * i)),
                           keep_low4);
    for (int i = 4; i < 8; ++i) x[i] = _mm_setzero_si128();
  } else {
    for (int i = 0; i < 8; ++i)
      x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * i));
  }
  transform_1d<Low>(x, p);
  transpose_8x8(p, pt);
  transform_1d<Low>(pt, q);
  // out_pitch counts bytes because it is added to a byte pointer. Each row stores eight int16
  // values, 16 bytes.
  auto* dst = reinterpret_cast<uint8_t*>(out);
  // Both passes run at full precision; the arithmetic shift by 6 is the only scaling.
  for (int n = 0; n < 8; ++n)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + intptr_t{n} * out_pitch),
                     _mm_srai_epi16(q[n], 6));
}

}  // namespace

void inverse_transform_8x8(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  transform<false>(out, out_pitch, coeffs);
}
void inverse_transform_8x8_low(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  transform<true>(out, out_pitch, coeffs);
}
// Only coeffs[0] is read. With every other coefficient zero, both passes of transform_1d copy the
// DC value to every position, so this matches the full transform. For example, coeffs[0] = 640
// gives 10 in all 64 outputs.
void inverse_transform_8x8_dc(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  const __m128i v = _mm_set1_epi16(static_cast<int16_t>(coeffs[0] >> 6));
  auto* dst = reinterpret_cast<uint8_t*>(out);
  for (int n = 0; n < 8; ++n)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + intptr_t{n} * out_pitch), v);
}

// The right block goes to out + 8 elements, 16 bytes further along each row, which is the same
// layout the AVX2 pair transform writes.
void inverse_transform_8x8_pair(int16_t* out, int32_t out_pitch, const int16_t* left,
                                const int16_t* right) {
  inverse_transform_8x8(out, out_pitch, left);
  inverse_transform_8x8(out + 8, out_pitch, right);
}
void inverse_transform_8x8_pair_low(int16_t* out, int32_t out_pitch, const int16_t* left,
                                    const int16_t* right) {
  inverse_transform_8x8_low(out, out_pitch, left);
  inverse_transform_8x8_low(out + 8, out_pitch, right);
}

// residual is read as 16 contiguous words per row, with no pitch. packus clamps negatives to 0 and
// values above 255 to 255.
void store_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual) {
  for (int r = 0; r < 8; ++r) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 16 * r));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 16 * r + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + intptr_t{r} * dst_pitch),
                     _mm_packus_epi16(lo, hi));
  }
}

// residual_pitch counts bytes. prediction is 16 bytes per row with no padding.
void add_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual,
                       int32_t residual_pitch, const uint8_t* prediction) {
  const __m128i zero = _mm_setzero_si128();
  const auto* res = reinterpret_cast<const uint8_t*>(residual);
  for (int r = 0; r < 8; ++r) {
    const __m128i pred = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prediction + 16 * r));
    const auto* row = reinterpret_cast<const __m128i*>(res + intptr_t{r} * residual_pitch);
    // row and row + 1 are words 0..7 and 8..15 of the same residual row.
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(pred, zero), _mm_loadu_si128(row));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(pred, zero), _mm_loadu_si128(row + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + intptr_t{r} * dst_pitch),
                     _mm_packus_epi16(lo, hi));
  }
}

namespace {

// Per byte lane: the nested rounded averages of the eight rows.
template <typename Load>
inline __m128i column_means(const uint8_t* src, int32_t pitch, Load load) {
  // Load decides how many bytes of each row are read: eight or sixteen.
  __m128i row[8];
  for (int k = 0; k < 8; ++k) row[k] = load(src + intptr_t{k} * pitch);
  // _mm_avg_epu8 computes (a + b + 1) >> 1, so the nested averages round up at each level and can
  // exceed the exact rounded mean. For example, seven zeros and a final 1 give 1, although 1/8
  // rounds to 0.
  const __m128i top = _mm_avg_epu8(_mm_avg_epu8(row[0], row[1]), _mm_avg_epu8(row[2], row[3]));
  const __m128i bottom = _mm_avg_epu8(_mm_avg_epu8(row[4], row[5]), _mm_avg_epu8(row[6], row[7]));
  return _mm_avg_epu8(top, bottom);
}

inline __m128i load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// SAD against zero adds up the eight column means. The upper eight bytes from loadl are zero and
// add nothing, so the result is at most 8*255 = 2040.
void block_sum_8x8(uint32_t* out, const uint8_t* src, int32_t src_pitch) {
  const __m128i sums = _mm_sad_epu8(column_means(src, src_pitch, load8), _mm_setzero_si128());
  out[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
}

void block_sums_16x8(uint32_t* out, const uint8_t* src, int32_t src_pitch) {
  // Each 64-bit half of the SAD holds one sum: out[0] covers columns 0..7 and out[1] covers
  // columns 8..15.
  const __m128i sums = _mm_sad_epu8(column_means(src, src_pitch, load16), _mm_setzero_si128());
  out[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
  out[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

void block_sums_32x8(uint32_t* out, const uint8_t* src, int32_t src_pitch) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i left = _mm_sad_epu8(column_means(src, src_pitch, load16), zero);
  const __m128i right = _mm_sad_epu8(column_means(src + 16, src_pitch, load16), zero);
  // Each sum sits in the low dword of its 64-bit half.
  const __m128i lo = _mm_shuffle_epi32(left, 0x08);
  const __m128i hi = _mm_shuffle_epi32(right, 0x08);
  // Writes out[0..3] as the sums of columns 0..7, 8..15, 16..23 and 24..31, with an unaligned
  // store.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(lo, hi));
}

}  // namespace lumo::gen2::sse2
