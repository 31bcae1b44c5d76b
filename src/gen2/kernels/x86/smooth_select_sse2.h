// Neighbour selection of the flat-block smoothing, both blocks of a pair at
// once: the threshold lanes are laid out so that one compare covers the four
// side neighbours of both blocks and a second one the four corners.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "gen2/kernels/smooth_weights.h"

namespace lumo::gen2 {
namespace {  // internal linkage: included by files built for different instruction sets

struct PairLevels {
  // v[k][n]: level n (kUL .. kDR) of block k of the pair.
  alignas(16) int16_t v[2][kNeighbourCount];
};

inline PairLevels select_pair_levels(const uint16_t* above, const uint16_t* own,
                                     const uint16_t* below, const int16_t* thresholds) {
  const __m128i level_mask = _mm_set1_epi16(0x1FFF);
  const __m128i own4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(own));
  const __m128i above4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above));
  const __m128i below4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(below));
  const __m128i thr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds));
  // Centre words of blocks 0 and 1, repeated: lane i serves block i & 1.
  const __m128i centre = _mm_shuffle_epi32(_mm_srli_si128(own4, 2), 0);
  const __m128i centre_level = _mm_and_si128(centre, level_mask);

  auto choose = [&](__m128i n, __m128i fallback) {
    const __m128i diff = _mm_sub_epi16(n, centre);
    const __m128i magnitude = _mm_max_epi16(diff, _mm_sub_epi16(_mm_setzero_si128(), diff));
    const __m128i pass = _mm_cmpgt_epi16(thr, magnitude);
    return _mm_or_si128(_mm_and_si128(pass, _mm_and_si128(n, level_mask)),
                        _mm_andnot_si128(pass, fallback));
  };
  // Sides: left 0, left 1, right 0, right 1, up 0, up 1, down 0, down 1.
  const __m128i up_down = _mm_unpacklo_epi32(_mm_srli_si128(above4, 2), _mm_srli_si128(below4, 2));
  const __m128i sides = choose(_mm_unpacklo_epi64(own4, up_down), centre_level);
  // Corners: lower-left 0/1, lower-right 0/1, upper-left 0/1, upper-right 0/1;
  // each falls back to the side value chosen on its side.
  const __m128i corners =
      choose(_mm_unpacklo_epi64(below4, above4), _mm_shuffle_epi32(sides, 0x44));

  alignas(16) int16_t s[8], c[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(s), sides);
  _mm_store_si128(reinterpret_cast<__m128i*>(c), corners);
  PairLevels out;
  for (int k = 0; k < 2; ++k) {
    int16_t* v = out.v[k];
    v[kL] = s[k];
    v[kR] = s[2 + k];
    v[kU] = s[4 + k];
    v[kD] = s[6 + k];
    v[kDL] = c[k];
    v[kDR] = c[2 + k];
    v[kUL] = c[4 + k];
    v[kUR] = c[6 + k];
    v[kC] = static_cast<int16_t>(own[1 + k] & 0x1FFF);
  }
  return out;
}

}  // namespace
}  // namespace lumo::gen2
