// SSE2 edge filters in the pixel and the residual domain.
#include <emmintrin.h>

#include <cstring>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::sse2 {
namespace {

// One line of four samples per lane; d of the unfiltered samples drives all four.
inline void filter_lines(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3, __m128i m0, __m128i m1,
                         __m128i m2, __m128i m3) {
  const __m128i d = _mm_sub_epi16(x2, x1);
  const __m128i a = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3);
  const __m128i b = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(2)), 2);
  x0 = _mm_add_epi16(x0, _mm_and_si128(a, m0));
  x1 = _mm_add_epi16(x1, _mm_and_si128(b, m1));
  x2 = _mm_sub_epi16(x2, _mm_and_si128(b, m2));
  x3 = _mm_sub_epi16(x3, _mm_and_si128(a, m3));
}

inline __m128i broadcast(const int16_t* mask, int k) { return _mm_set1_epi16(mask[k]); }
inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
// memcpy reads four bytes at any alignment; they land in the low 32 bits of the vector and the
// upper bits are zero.
inline __m128i load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
// Only the low 32 bits of v are written.
inline void store32(uint8_t* p, __m128i v) {
  const int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}

}  // namespace

// Filters the edge between rows 1 and 2 of a four-row, 16-column strip at p: columns 0..7 and
// 8..15 are widened to words separately, and mask_left[k] or mask_right[k] gates the correction of
// row k across that half.
void filter_edge_horizontal_16(uint8_t* p, int32_t pitch, const int16_t* mask_left,
                               const int16_t* mask_right) {
  const __m128i zero = _mm_setzero_si128();
  __m128i row[4];
  for (int k = 0; k < 4; ++k) row[k] = load128(p + intptr_t{k} * pitch);
  __m128i lo[4], hi[4];
  for (int k = 0; k < 4; ++k) {
    lo[k] = _mm_unpacklo_epi8(row[k], zero);
    hi[k] = _mm_unpackhi_epi8(row[k], zero);
  }
  filter_lines(lo[0], lo[1], lo[2], lo[3], broadcast(mask_left, 0), broadcast(mask_left, 1),
               broadcast(mask_left, 2), broadcast(mask_left, 3));
  filter_lines(hi[0], hi[1], hi[2], hi[3], broadcast(mask_right, 0), broadcast(mask_right, 1),
               broadcast(mask_right, 2), broadcast(mask_right, 3));
  // packus clamps each word to 0..255, so a correction that pushes a pixel past the byte range
  // saturates instead of wrapping.
  for (int k = 0; k < 4; ++k) store128(p + intptr_t{k} * pitch, _mm_packus_epi16(lo[k], hi[k]));
}

// Filters the edge between columns p - 1 and p over eight rows; base starts two bytes to the left
// so each row gives the four samples X0..X3, and mask[k] gates Xk in every row.
void filter_edge_vertical_8(const int16_t* mask, uint8_t* p, int32_t pitch) {
  uint8_t* base = p - 2;
  // Gather four bytes of each of the eight rows, transpose to X0..X3 over rows.
  __m128i r[8];
  for (int k = 0; k < 8; ++k) r[k] = load32(base + intptr_t{k} * pitch);
  // Interleaving by byte, then by word, keeps each column's bytes of rows 0..3 together; the
  // 32-bit unpacks then join them with rows 4..7.
  const __m128i r01 = _mm_unpacklo_epi8(r[0], r[1]), r23 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i r45 = _mm_unpacklo_epi8(r[4], r[5]), r67 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i r0123 = _mm_unpacklo_epi16(r01, r23), r4567 = _mm_unpacklo_epi16(r45, r67);
  const __m128i x01 = _mm_unpacklo_epi32(r0123, r4567);  // X0 of rows 0..7, X1 of rows 0..7
  const __m128i x23 = _mm_unpackhi_epi32(r0123, r4567);
  const __m128i zero = _mm_setzero_si128();
  // Each xk now holds sample Xk of rows 0..7, one row per word lane.
  __m128i x0 = _mm_unpacklo_epi8(x01, zero), x1 = _mm_unpackhi_epi8(x01, zero);
  __m128i x2 = _mm_unpacklo_epi8(x23, zero), x3 = _mm_unpackhi_epi8(x23, zero);
  filter_lines(x0, x1, x2, x3, broadcast(mask, 0), broadcast(mask, 1), broadcast(mask, 2),
               broadcast(mask, 3));
  // Back to four bytes per row.
  const __m128i p01 = _mm_packus_epi16(x0, x1), p23 = _mm_packus_epi16(x2, x3);
  // p01 holds X0 of the eight rows in its low half and X1 in its high half, so interleaving it
  // with its own upper half pairs them row by row.
  const __m128i u = _mm_unpacklo_epi8(p01, _mm_srli_si128(p01, 8));  // X0 X1 per row
  const __m128i v = _mm_unpacklo_epi8(p23, _mm_srli_si128(p23, 8));  // X2 X3 per row
  // Interleaving the X0 X1 and X2 X3 pairs by word rebuilds four bytes per row, rows 0..3 and
  // 4..7, which the stores peel off four bytes at a time.
  const __m128i rows0123 = _mm_unpacklo_epi16(u, v), rows4567 = _mm_unpackhi_epi16(u, v);
  store32(base, rows0123);
  store32(base + intptr_t{1} * pitch, _mm_srli_si128(rows0123, 4));
  store32(base + intptr_t{2} * pitch, _mm_srli_si128(rows0123, 8));
  store32(base + intptr_t{3} * pitch, _mm_srli_si128(rows0123, 12));
  store32(base + intptr_t{4} * pitch, rows4567);
  store32(base + intptr_t{5} * pitch, _mm_srli_si128(rows4567, 4));
  store32(base + intptr_t{6} * pitch, _mm_srli_si128(rows4567, 8));
  store32(base + intptr_t{7} * pitch, _mm_srli_si128(rows4567, 12));
}

// Residual version of the vertical edge filter on 16-bit samples: p points at X0..X3 of the first
// of eight rows, pitch is a byte stride since it is added to a byte pointer, each mask array holds
// one word per row, and results wrap at 16 bits with no clamping.
void filter_residual_edge_vertical_8(int16_t* p, int32_t pitch, const int16_t* outer1,
                                     const int16_t* inner1, const int16_t* inner2,
                                     const int16_t* outer2) {
  auto* base = reinterpret_cast<uint8_t*>(p);
  // Eight rows of four words, transposed so that lane k is row k.
  __m128i r[8];
  for (int k = 0; k < 8; ++k)
    r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + intptr_t{k} * pitch));
  const __m128i r01 = _mm_unpacklo_epi16(r[0], r[1]), r23 = _mm_unpacklo_epi16(r[2], r[3]);
  const __m128i r45 = _mm_unpacklo_epi16(r[4], r[5]), r67 = _mm_unpacklo_epi16(r[6], r[7]);
  const __m128i a0 = _mm_unpacklo_epi32(r01, r23), a1 = _mm_unpackhi_epi32(r01, r23);
  const __m128i b0 = _mm_unpacklo_epi32(r45, r67), b1 = _mm_unpackhi_epi32(r45, r67);
  __m128i x0 = _mm_unpacklo_epi64(a0, b0), x1 = _mm_unpackhi_epi64(a0, b0);
  __m128i x2 = _mm_unpacklo_epi64(a1, b1), x3 = _mm_unpackhi_epi64(a1, b1);
  filter_lines(x0, x1, x2, x3, load128(outer1), load128(inner1), load128(inner2), load128(outer2));
  // Transpose back: four vectors of eight rows to eight rows of four words.
  const __m128i c01 = _mm_unpacklo_epi16(x0, x1), c23 = _mm_unpacklo_epi16(x2, x3);
  // c01 and c23 interleave rows 0..3, c01h and c23h rows 4..7; the 32-bit unpacks give two whole
  // rows of X0..X3 per vector, written as its low and high eight bytes.
  const __m128i c01h = _mm_unpackhi_epi16(x0, x1), c23h = _mm_unpackhi_epi16(x2, x3);
  const __m128i rows01 = _mm_unpacklo_epi32(c01, c23), rows23 = _mm_unpackhi_epi32(c01, c23);
  const __m128i rows45 = _mm_unpacklo_epi32(c01h, c23h), rows67 = _mm_unpackhi_epi32(c01h, c23h);
  const __m128i out[4] = {rows01, rows23, rows45, rows67};
  for (int k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(base + intptr_t{2 * k} * pitch), out[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(base + intptr_t{2 * k + 1} * pitch),
                     _mm_srli_si128(out[k], 8));
  }
}

// Residual filter across the edge between rows 1 and 2: each row is eight words read with one
// 16-byte load, each mask array holds one word per column, pitch is a byte stride and results are
// stored unclamped.
void filter_residual_edge_horizontal_8(int16_t* p, int32_t pitch, const int16_t* outer1,
                                       const int16_t* inner1, const int16_t* inner2,
                                       const int16_t* outer2) {
  auto* base = reinterpret_cast<uint8_t*>(p);
  __m128i x[4];
  for (int k = 0; k < 4; ++k) x[k] = load128(base + intptr_t{k} * pitch);
  filter_lines(x[0], x[1], x[2], x[3], load128(outer1), load128(inner1), load128(inner2),
               load128(outer2));
  for (int k = 0; k < 4; ++k) store128(base + intptr_t{k} * pitch, x[k]);
}

// For each of n positions where the top bit of side1[i] or side2[i] is set, writes bits 13..14 of
// side1 plus 4 times those of side2, with 15 mapped to 0; otherwise copies inter[i]. Example:
// 0xA000 and 0x6000 give 1 + 4 * 3 = 13, while 0xE000 and 0xE000 give 15, stored as 0.
void edge_entries(const uint16_t* side1, const uint16_t* side2, const uint8_t* inter, uint32_t n,
                  uint8_t* entries) {
  const __m128i three = _mm_set1_epi16(3), fifteen = _mm_set1_epi16(15);
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  // Eight positions per step; the scalar loop finishes the last n % 8, so n = 0 writes nothing.
  for (; i + 8 <= n; i += 8) {
    const __m128i a = load128(side1 + i), c = load128(side2 + i);
    // The arithmetic shift spreads the top bit of a | c over the lane, giving an all-ones or zero
    // mask that selects the code or the inter byte.
    const __m128i intra = _mm_srai_epi16(_mm_or_si128(a, c), 15);
    // The logical shift brings bits 13..15 down and the mask with 3 drops bit 15.
    const __m128i ca = _mm_and_si128(_mm_srli_epi16(a, 13), three);
    const __m128i cc = _mm_and_si128(_mm_srli_epi16(c, 13), three);
    __m128i e = _mm_add_epi16(ca, _mm_slli_epi16(cc, 2));
    e = _mm_andnot_si128(_mm_cmpeq_epi16(e, fifteen), e);
    int64_t bytes;
    std::memcpy(&bytes, inter + i, 8);
    const __m128i in = _mm_unpacklo_epi8(_mm_cvtsi64_si128(bytes), zero);
    const __m128i v = _mm_or_si128(_mm_and_si128(intra, e), _mm_andnot_si128(intra, in));
    // Each lane is at most 255 (a code up to 14 or an inter byte), so packus never saturates; the
    // low eight bytes are the results.
    const int64_t out = _mm_cvtsi128_si64(_mm_packus_epi16(v, v));
    std::memcpy(entries + i, &out, 8);
  }
  for (; i < n; ++i) {
    const uint16_t a = side1[i], c = side2[i];
    if ((a | c) & 0x8000u) {
      const uint32_t e = ((a >> 13) & 3u) + 4u * ((c >> 13) & 3u);
      entries[i] = static_cast<uint8_t>(e == 15 ? 0 : e);
    } else {
      entries[i] = inter[i];
    }
  }
}

}  // namespace lumo::gen2::sse2
