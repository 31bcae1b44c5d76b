// SSE2 motion-compensated prediction and block copies.
#include <emmintrin.h>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::sse2 {
namespace {

// Reads eight bytes into the low half and zeroes the upper half; the pointer needs no alignment.
inline __m128i load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Zero-extends eight bytes to eight 16-bit words, so weighted sums of pixels have room to grow
// without wrapping.
inline __m128i widen8(const uint8_t* p) { return _mm_unpacklo_epi8(load8(p), _mm_setzero_si128()); }

// Six-tap filter on eight word lanes: ((m2 + p3) >> 1) + ((19 (p0 + p1)) >> 1) - 2 (m1 + p2).
inline __m128i six_tap(__m128i m2, __m128i m1, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
  // The taps sum to a gain of 16: for a flat input x the terms are x + 19x - 4x = 16x. With 8-bit
  // inputs the result lies in -1020..5100, so it fits in 16-bit lanes.
  const __m128i outer = _mm_srai_epi16(_mm_add_epi16(m2, p3), 1);
  const __m128i centre =
      _mm_srai_epi16(_mm_mullo_epi16(_mm_add_epi16(p0, p1), _mm_set1_epi16(19)), 1);
  const __m128i inner = _mm_slli_epi16(_mm_add_epi16(m1, p2), 1);
  return _mm_sub_epi16(_mm_add_epi16(outer, centre), inner);
}
// Adds 8 and shifts right arithmetically by 4, which divides by the filter gain of 16 and rounds
// halves up. For example, a flat 100 gives 1600, and (1600 + 8) >> 4 = 100. Negative values stay
// negative here and are clamped only when packed.
inline __m128i round16(__m128i f) { return _mm_srai_epi16(_mm_add_epi16(f, _mm_set1_epi16(8)), 4); }

// One 16-pixel row widened to two word vectors.
struct Row {
  // lo holds pixels 0..7 and hi holds pixels 8..15, each widened to 16 bits.
  __m128i lo, hi;
};
inline Row widen16(const uint8_t* p) {
  const __m128i v = load16(p), zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
}
// Each half is filtered and rounded. For 8-bit inputs the result lies in -63..319, not in 0..255.
inline Row six_tap(const Row& m2, const Row& m1, const Row& p0, const Row& p1, const Row& p2,
                   const Row& p3) {
  return {round16(six_tap(m2.lo, m1.lo, p0.lo, p1.lo, p2.lo, p3.lo)),
          round16(six_tap(m2.hi, m1.hi, p0.hi, p1.hi, p2.hi, p3.hi))};
}
// Interpolates halfway between s[i] and s[i+1] for i = 0..15, so it reads bytes s-2 through s+18.
inline Row horizontal(const uint8_t* s) {
  return six_tap(widen16(s - 2), widen16(s - 1), widen16(s), widen16(s + 1), widen16(s + 2),
                 widen16(s + 3));
}
// packus saturates every word to 0..255, which is where out-of-range filter results are clamped.
inline void store_row(uint8_t* d, const Row& r) { store16(d, _mm_packus_epi16(r.lo, r.hi)); }

}  // namespace

// Index packs the horizontal quarter step fx into bits 2..3 and the vertical quarter step fy into
// bits 0..1. The four bilinear weights always sum to 16. For example, Index 6 gives fx=1 and fy=2,
// so wa=6, wb=2, wc=6, wd=2.
template <int Index>
void predict_8x8_qpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  constexpr int fx = Index >> 2, fy = Index & 3;
  constexpr int wa = (4 - fx) * (4 - fy), wb = fx * (4 - fy), wc = (4 - fx) * fy, wd = fx * fy;
  // With both steps zero the prediction is a plain copy of eight bytes per row.
  if constexpr (Index == 0) {
    for (int y = 0; y < 8; ++y)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + intptr_t{y} * dst_pitch),
                       load8(src + intptr_t{y} * src_pitch));
  } else {
    // Column 8 and row 8 are read only where their weight is non-zero.
    const __m128i round = _mm_set1_epi16(8);
    // a and b are the current source row and that row shifted one pixel right. b is only loaded
    // when fx is non-zero.
    __m128i a = widen8(src);
    __m128i b = fx ? widen8(src + 1) : _mm_setzero_si128();
    for (int y = 0; y < 8; ++y) {
      const uint8_t* next = src + intptr_t{y + 1} * src_pitch;
      // The largest possible sum is 16*255 + 8 = 4088, which cannot overflow and is never
      // negative.
      __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(wa)), round);
      if constexpr (wb != 0) sum = _mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi16(wb)));
      __m128i c = _mm_setzero_si128(), d = _mm_setzero_si128();
      // Row y+1 is needed even when its weights are zero, because it becomes a and b for the next
      // output row. Only on the last row with fy == 0 is row 8 skipped.
      if (fy != 0 || y < 7) {
        c = widen8(next);
        if constexpr (fx != 0) d = widen8(next + 1);
      }
      if constexpr (wc != 0) sum = _mm_add_epi16(sum, _mm_mullo_epi16(c, _mm_set1_epi16(wc)));
      if constexpr (wd != 0) sum = _mm_add_epi16(sum, _mm_mullo_epi16(d, _mm_set1_epi16(wd)));
      // A logical shift is enough because the sum is never negative.
      const __m128i out = _mm_srli_epi16(sum, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + intptr_t{y} * dst_pitch),
                       _mm_packus_epi16(out, out));
      // Rolling the rows forward means each source row is widened only once.
      a = c;
      b = d;
    }
  }
}

// Index 0 copies, 1 filters vertically, 2 horizontally, and 3 horizontally then vertically. The
// filtered forms read two rows or columns before the block and three after it.
template <int Index>
void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  // Keeping the pitch at pointer width lets (k - 2) * sp go negative for the rows above the block
  // without 32-bit arithmetic.
  const intptr_t sp = src_pitch;
  if constexpr (Index == 0) {
    for (int y = 0; y < 16; ++y) store16(dst + intptr_t{y} * dst_pitch, load16(src + y * sp));
  } else if constexpr (Index == 1) {
    // w[k] is source row k-2, so output row y uses source rows y-2..y+3, which are w[y]..w[y+5].
    Row w[21];
    for (int k = 0; k < 21; ++k) w[k] = widen16(src + (k - 2) * sp);
    for (int y = 0; y < 16; ++y)
      store_row(dst + intptr_t{y} * dst_pitch,
                six_tap(w[y], w[y + 1], w[y + 2], w[y + 3], w[y + 4], w[y + 5]));
  } else if constexpr (Index == 2) {
    for (int y = 0; y < 16; ++y) store_row(dst + intptr_t{y} * dst_pitch, horizontal(src + y * sp));
  } else {
    // Horizontal pass over 21 rows, kept unclamped, then the vertical pass.
    Row h[21];
    // First-pass values lie in -63..319. Filtering them a second time stays within roughly
    // -2536..6632, still inside 16-bit lanes.
    for (int k = 0; k < 21; ++k) h[k] = horizontal(src + (k - 2) * sp);
    for (int y = 0; y < 16; ++y)
      store_row(dst + intptr_t{y} * dst_pitch,
                six_tap(h[y], h[y + 1], h[y + 2], h[y + 3], h[y + 4], h[y + 5]));
  }
}

// The templates are defined only in this file, so other translation units can link only to the
// Index values instantiated below.
#define LUMO_INSTANCE(fn, i) template void fn<i>(const uint8_t*, uint8_t*, int32_t, int32_t)
LUMO_INSTANCE(predict_8x8_qpel, 0);
LUMO_INSTANCE(predict_8x8_qpel, 1);
LUMO_INSTANCE(predict_8x8_qpel, 2);
LUMO_INSTANCE(predict_8x8_qpel, 3);
LUMO_INSTANCE(predict_8x8_qpel, 4);
LUMO_INSTANCE(predict_8x8_qpel, 5);
LUMO_INSTANCE(predict_8x8_qpel, 6);
LUMO_INSTANCE(predict_8x8_qpel, 7);
LUMO_INSTANCE(predict_8x8_qpel, 8);
LUMO_INSTANCE(predict_8x8_qpel, 9);
LUMO_INSTANCE(predict_8x8_qpel, 10);
LUMO_INSTANCE(predict_8x8_qpel, 11);
LUMO_INSTANCE(predict_8x8_qpel, 12);
LUMO_INSTANCE(predict_8x8_qpel, 13);
LUMO_INSTANCE(predict_8x8_qpel, 14);
LUMO_INSTANCE(predict_8x8_qpel, 15);
LUMO_INSTANCE(predict_16x16_hpel, 0);
LUMO_INSTANCE(predict_16x16_hpel, 1);
LUMO_INSTANCE(predict_16x16_hpel, 2);
LUMO_INSTANCE(predict_16x16_hpel, 3);
#undef LUMO_INSTANCE

// Unlike the predictors above, the destination comes first in the argument list. Both pitches are
// in bytes.
void copy_block_16x16(uint8_t* dst, int32_t dst_pitch, const uint8_t* src, int32_t src_pitch) {
  for (int y = 0; y < 16; ++y)
    store16(dst + intptr_t{y} * dst_pitch, load16(src + intptr_t{y} * src_pitch));
}
// Same copy as the 16x16 form, but for eight rows.
void copy_block_16x8(uint8_t* dst, int32_t dst_pitch, const uint8_t* src, int32_t src_pitch) {
  for (int y = 0; y < 8; ++y)
    store16(dst + intptr_t{y} * dst_pitch, load16(src + intptr_t{y} * src_pitch));
}

}  // namespace lumo::gen2::sse2
