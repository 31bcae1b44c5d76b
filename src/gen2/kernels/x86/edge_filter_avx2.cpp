// AVX2 edge filters. The horizontal one keeps a row of 16 samples in one word
// vector, the left mask in the low lane and the right one in the high lane.
// The vertical ones hold four rows per vector, row after row (X0 X1 X2 X3
// per row), so no transposition is needed: the difference across the edge is
// spread over its row by a byte shuffle.
#include <immintrin.h>

#include <cstring>

#include "gen2/kernels/kernel_variants.h"

namespace lumo::gen2::avx2 {
namespace {

// Spreads word `Word` of every group of four words over its group.
template <int Word>
inline __m256i spread_control() {
  constexpr int8_t lo = 2 * Word, hi = 2 * Word + 1;
  return _mm256_setr_epi8(lo, hi, lo, hi, lo, hi, lo, hi, lo + 8, hi + 8, lo + 8, hi + 8, lo + 8,
                          hi + 8, lo + 8, hi + 8, lo, hi, lo, hi, lo, hi, lo, hi, lo + 8, hi + 8,
                          lo + 8, hi + 8, lo + 8, hi + 8, lo + 8, hi + 8);
}

// Filters four rows of X0..X3 (words); masks holds the four sample masks of
// each row in the same layout. Results wrap to 16 bits. Pixel differences
// (within +-255) never wrap in d + 4, so there (d + 4) >> 3 and (d + 2) >> 2
// are one rounded high multiply by 2^12 or 2^13; residual ones may.
template <bool Pixels>
inline __m256i filter_rows(__m256i x, __m256i masks) {
  const __m256i d = _mm256_sub_epi16(_mm256_shuffle_epi8(x, spread_control<2>()),
                                     _mm256_shuffle_epi8(x, spread_control<1>()));
  // a = (d + 4) >> 3 for the outer samples, b = (d + 2) >> 2 for the inner ones.
  __m256i ab;
  if constexpr (Pixels) {
    ab = _mm256_mulhrs_epi16(d, _mm256_setr_epi16(4096, 8192, 8192, 4096, 4096, 8192, 8192, 4096,
                                                  4096, 8192, 8192, 4096, 4096, 8192, 8192, 4096));
  } else {
    // Both sums at once, wrapping as the reference does; the outer ones then
    // take one more shift.
    const __m256i sums = _mm256_srai_epi16(
        _mm256_add_epi16(d, _mm256_setr_epi16(4, 2, 2, 4, 4, 2, 2, 4, 4, 2, 2, 4, 4, 2, 2, 4)), 2);
    ab = _mm256_blend_epi16(_mm256_srai_epi16(sums, 1), sums, 0x66);
  }
  // The samples past the edge move back.
  return _mm256_add_epi16(x, _mm256_sign_epi16(_mm256_and_si256(ab, masks),
                                               _mm256_setr_epi16(1, 1, -1, -1, 1, 1, -1, -1, 1, 1,
                                                                 -1, -1, 1, 1, -1, -1)));
}

inline int32_t load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Four bytes from each of four rows.
inline __m128i gather_rows(const uint8_t* p, intptr_t pitch) {
  __m128i v = _mm_cvtsi32_si128(load32(p));
  v = _mm_insert_epi32(v, load32(p + pitch), 1);
  v = _mm_insert_epi32(v, load32(p + 2 * pitch), 2);
  return _mm_insert_epi32(v, load32(p + 3 * pitch), 3);
}

// Four words from each of four rows: rows 0-1 in the low lane, 2-3 in the high.
inline __m256i load_word_rows(const uint8_t* p, intptr_t pitch) {
  const auto row = [&](int k) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k * pitch));
  };
  const __m128i lo = _mm_unpacklo_epi64(row(0), row(1)), hi = _mm_unpacklo_epi64(row(2), row(3));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
// The upper eight bytes of v, to any address.
inline void store_high64(uint8_t* p, __m128i v) {
  const int64_t w = _mm_extract_epi64(v, 1);
  std::memcpy(p, &w, 8);
}

inline void store_word_rows(uint8_t* p, intptr_t pitch, __m256i v) {
  const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), lo);
  store_high64(p + pitch, lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 2 * pitch), hi);
  store_high64(p + 3 * pitch, hi);
}

inline __m128i load128(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Spreads word k of each lane over the lane.
inline __m256i lane_word(__m256i v, int k) {
  const int8_t lo = static_cast<int8_t>(2 * k), hi = static_cast<int8_t>(2 * k + 1);
  return _mm256_shuffle_epi8(
      v, _mm256_setr_epi8(lo, hi, lo, hi, lo, hi, lo, hi, lo, hi, lo, hi, lo, hi, lo, hi, lo, hi,
                          lo, hi, lo, hi, lo, hi, lo, hi, lo, hi, lo, hi, lo, hi));
}

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Clamps two rows of 16 words to bytes and stores them.
inline void store_pixel_rows(uint8_t* d0, uint8_t* d1, __m256i r0, __m256i r1) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8);
  store16(d0, _mm256_castsi256_si128(packed));
  store16(d1, _mm256_extracti128_si256(packed, 1));
}

}  // namespace

void filter_edge_horizontal_16(uint8_t* p, int32_t pitch, const int16_t* mask_left,
                               const int16_t* mask_right) {
  const intptr_t pt = pitch;
  __m256i x[4];
  for (int k = 0; k < 4; ++k) x[k] = _mm256_cvtepu8_epi16(load16(p + k * pt));
  const __m256i masks =
      _mm256_inserti128_si256(_mm256_castsi128_si256(load128(mask_left)), load128(mask_right), 1);
  const __m256i d = _mm256_sub_epi16(x[2], x[1]);
  // (d + 4) >> 3 and (d + 2) >> 2 (no wrap: pixel differences).
  const __m256i a = _mm256_mulhrs_epi16(d, _mm256_set1_epi16(4096));
  const __m256i b = _mm256_mulhrs_epi16(d, _mm256_set1_epi16(8192));
  x[0] = _mm256_add_epi16(x[0], _mm256_and_si256(a, lane_word(masks, 0)));
  x[1] = _mm256_add_epi16(x[1], _mm256_and_si256(b, lane_word(masks, 1)));
  x[2] = _mm256_sub_epi16(x[2], _mm256_and_si256(b, lane_word(masks, 2)));
  x[3] = _mm256_sub_epi16(x[3], _mm256_and_si256(a, lane_word(masks, 3)));
  store_pixel_rows(p, p + pt, x[0], x[1]);
  store_pixel_rows(p + 2 * pt, p + 3 * pt, x[2], x[3]);
}

void filter_edge_vertical_8(const int16_t* mask, uint8_t* p, int32_t pitch) {
  const intptr_t pt = pitch;
  uint8_t* base = p - 2;
  int64_t mask_words;
  std::memcpy(&mask_words, mask, 8);
  const __m256i masks = _mm256_set1_epi64x(mask_words);
  const __m256i top = filter_rows<true>(_mm256_cvtepu8_epi16(gather_rows(base, pt)), masks);
  const __m256i bottom =
      filter_rows<true>(_mm256_cvtepu8_epi16(gather_rows(base + 4 * pt, pt)), masks);
  // Packing works per lane: the low lane holds rows 0, 1, 4, 5, the high 2, 3, 6, 7.
  const __m256i packed = _mm256_packus_epi16(top, bottom);
  const __m128i lo = _mm256_castsi256_si128(packed), hi = _mm256_extracti128_si256(packed, 1);
  store32(base, _mm_cvtsi128_si32(lo));
  store32(base + pt, _mm_extract_epi32(lo, 1));
  store32(base + 2 * pt, _mm_cvtsi128_si32(hi));
  store32(base + 3 * pt, _mm_extract_epi32(hi, 1));
  store32(base + 4 * pt, _mm_extract_epi32(lo, 2));
  store32(base + 5 * pt, _mm_extract_epi32(lo, 3));
  store32(base + 6 * pt, _mm_extract_epi32(hi, 2));
  store32(base + 7 * pt, _mm_extract_epi32(hi, 3));
}

void filter_residual_edge_vertical_8(int16_t* p, int32_t pitch, const int16_t* outer1,
                                     const int16_t* inner1, const int16_t* inner2,
                                     const int16_t* outer2) {
  const intptr_t pt = pitch;
  auto* base = reinterpret_cast<uint8_t*>(p);
  // Row k's masks (outer1[k], inner1[k], inner2[k], outer2[k]) in the layout of the rows.
  const __m256i side1 =
      _mm256_inserti128_si256(_mm256_castsi128_si256(load128(outer1)), load128(inner2), 1);
  const __m256i side2 =
      _mm256_inserti128_si256(_mm256_castsi128_si256(load128(inner1)), load128(outer2), 1);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i masks_top = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi16(side1, side2), order);
  const __m256i masks_bottom =
      _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi16(side1, side2), order);
  store_word_rows(base, pt, filter_rows<false>(load_word_rows(base, pt), masks_top));
  store_word_rows(base + 4 * pt, pt,
                  filter_rows<false>(load_word_rows(base + 4 * pt, pt), masks_bottom));
}

}  // namespace lumo::gen2::avx2
