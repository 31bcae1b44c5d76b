// Eight lanes as two halves of four.
#include <emmintrin.h>

#include "gen1/kernels/gen1_kernels.h"

namespace lumo::gen1::lanes {
namespace {

struct V {
  __m128i lo, hi;
};
inline V operator+(V a, V b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline V operator-(V a, V b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
inline V operator+(V a, int32_t k) {
  const __m128i c = _mm_set1_epi32(k);
  return {_mm_add_epi32(a.lo, c), _mm_add_epi32(a.hi, c)};
}
// Low 32 bits of each product, from the two 64-bit products of even and of
// odd lanes (the low half does not depend on signedness).
inline __m128i mullo(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
inline V mul(V a, int32_t k) {
  const __m128i c = _mm_set1_epi32(k);
  return {mullo(a.lo, c), mullo(a.hi, c)};
}
template <int n>
inline V sar(V a) {
  return {_mm_srai_epi32(a.lo, n), _mm_srai_epi32(a.hi, n)};
}

}  // namespace
}  // namespace lumo::gen1::lanes

#include "gen1/kernels/x86/idct_lanes.h"

namespace lumo::gen1::sse2 {
namespace {

using lanes::V;

void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b);
  const __m128i t1 = _mm_unpackhi_epi32(a, b);
  const __m128i t2 = _mm_unpacklo_epi32(c, d);
  const __m128i t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t2);
  b = _mm_unpackhi_epi64(t0, t2);
  c = _mm_unpacklo_epi64(t1, t3);
  d = _mm_unpackhi_epi64(t1, t3);
}

// The 8x8 as four 4x4 quarters: the diagonal ones transpose in place, the
// others transpose and swap.
void transpose(V m[8]) {
  transpose4(m[0].lo, m[1].lo, m[2].lo, m[3].lo);
  transpose4(m[4].hi, m[5].hi, m[6].hi, m[7].hi);
  transpose4(m[0].hi, m[1].hi, m[2].hi, m[3].hi);
  transpose4(m[4].lo, m[5].lo, m[6].lo, m[7].lo);
  for (int k = 0; k < 4; ++k) {
    const __m128i t = m[k].hi;
    m[k].hi = m[k + 4].lo;
    m[k + 4].lo = t;
  }
}

void transform(const int16_t* coefficients, const int32_t* dequant, V rows[8]) {
  V d[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
    // Sign-extended: each word lands in the high half of a lane, then shifts down.
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(c, c), 16);
    const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dequant + 8 * r));
    const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dequant + 8 * r + 4));
    d[r] = {_mm_srai_epi32(lanes::mullo(lo, q0), 11), _mm_srai_epi32(lanes::mullo(hi, q1), 11)};
  }
  V columns[8];
  lanes::idct_columns(d, columns);
  transpose(columns);
  lanes::idct_rows(columns, rows);
  transpose(rows);
}

// Low bytes of a row's eight lanes in the low 8 bytes.
__m128i low_bytes(V a) {
  const __m128i mask = _mm_set1_epi32(0xFF);
  const __m128i w = _mm_packs_epi32(_mm_and_si128(a.lo, mask), _mm_and_si128(a.hi, mask));
  return _mm_packus_epi16(w, w);
}

}  // namespace

void idct_bytes(uint8_t out[64], const int16_t coefficients[64], const int32_t* dequant) {
  V rows[8];
  transform(coefficients, dequant, rows);
  for (int r = 0; r < 8; ++r)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * r), low_bytes(rows[r]));
}

void idct_add(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64], const int32_t* dequant,
              const uint8_t* src, uint32_t src_pitch) {
  V rows[8];
  transform(coefficients, dequant, rows);
  // Every source row is read before any is written: they may overlap.
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const __m128i s = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * src_pitch)), zero);
    rows[r].lo = _mm_add_epi32(rows[r].lo, _mm_unpacklo_epi16(s, zero));
    rows[r].hi = _mm_add_epi32(rows[r].hi, _mm_unpackhi_epi16(s, zero));
  }
  for (int r = 0; r < 8; ++r)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + r * pitch), low_bytes(rows[r]));
}

}  // namespace lumo::gen1::sse2
