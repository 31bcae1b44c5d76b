// Eight lanes: a whole row or column of the block per register.
#include <immintrin.h>

#include "gen1/kernels/gen1_kernels.h"

namespace lumo::gen1::lanes {
namespace {

// Lane type for idct_lanes.h: eight 32-bit lanes in one register, where each operator is a single
// AVX2 instruction.
struct V {
  __m256i v;
};
inline V operator+(V a, V b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline V operator+(V a, int32_t k) { return {_mm256_add_epi32(a.v, _mm256_set1_epi32(k))}; }
inline V mul(V a, int32_t k) { return {_mm256_mullo_epi32(a.v, _mm256_set1_epi32(k))}; }
template <int n>
inline V sar(V a) {
  return {_mm256_srai_epi32(a.v, n)};
}

}  // namespace
}  // namespace lumo::gen1::lanes

#include "gen1/kernels/x86/idct_lanes.h"

namespace lumo::gen1::avx2 {
namespace {

using lanes::V;

// Transposes 8x8 32-bit lanes in three steps: interleave row pairs by 32 bits, then by 64 bits,
// then join 128-bit halves. Selector 0x20 takes the low half of each input for rows 0-3, and 0x31
// takes the high halves for rows 4-7.
void transpose(V m[8]) {
  const __m256i t0 = _mm256_unpacklo_epi32(m[0].v, m[1].v);
  const __m256i t1 = _mm256_unpackhi_epi32(m[0].v, m[1].v);
  const __m256i t2 = _mm256_unpacklo_epi32(m[2].v, m[3].v);
  const __m256i t3 = _mm256_unpackhi_epi32(m[2].v, m[3].v);
  const __m256i t4 = _mm256_unpacklo_epi32(m[4].v, m[5].v);
  const __m256i t5 = _mm256_unpackhi_epi32(m[4].v, m[5].v);
  const __m256i t6 = _mm256_unpacklo_epi32(m[6].v, m[7].v);
  const __m256i t7 = _mm256_unpackhi_epi32(m[6].v, m[7].v);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
  const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
  const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
  const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
  const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
  m[0].v = _mm256_permute2x128_si256(u0, u4, 0x20);
  m[1].v = _mm256_permute2x128_si256(u1, u5, 0x20);
  m[2].v = _mm256_permute2x128_si256(u2, u6, 0x20);
  m[3].v = _mm256_permute2x128_si256(u3, u7, 0x20);
  m[4].v = _mm256_permute2x128_si256(u0, u4, 0x31);
  m[5].v = _mm256_permute2x128_si256(u1, u5, 0x31);
  m[6].v = _mm256_permute2x128_si256(u2, u6, 0x31);
  m[7].v = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// The results, row after row (lane = column).
void transform(const int16_t* coefficients, const int32_t* dequant, V rows[8]) {
  V d[8];
  for (int r = 0; r < 8; ++r) {
    // Eight coefficients are sign-extended from 16 to 32 bits, matching the scalar cast to
    // int32_t.
    const __m256i c = _mm256_cvtepi16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dequant + 8 * r));
    // mullo keeps the low 32 bits and srai shifts arithmetically, which together match
    // sar(coefficient * factor, 11) in gen1_idct.
    d[r].v = _mm256_srai_epi32(_mm256_mullo_epi32(c, q), 11);
  }
  V columns[8];
  // The column pass works with lanes as columns. The transpose turns them into rows for the row
  // pass, and the second transpose makes rows[r] hold row r again.
  lanes::idct_columns(d, columns);
  transpose(columns);
  lanes::idct_rows(columns, rows);
  transpose(rows);
}

// Low bytes of rows a and b (eight lanes each) as 16 bytes: a's then b's.
__m128i low_bytes(V a, V b) {
  const __m256i mask = _mm256_set1_epi32(0xFF);
  // Masking to 0xFF first keeps every value within 0..255, so the unsigned saturating packs never
  // clamp and only pick the low bytes, matching the scalar cast.
  const __m256i w = _mm256_packus_epi32(_mm256_and_si256(a.v, mask), _mm256_and_si256(b.v, mask));
  // Lanes of 128 bits pack separately: a0-3 b0-3 | a4-7 b4-7 as words.
  const __m256i ordered = _mm256_permute4x64_epi64(w, 0xD8);
  // After the reorder the low 128 bits hold a0-7 as words and the high 128 bits hold b0-7, so the
  // final pack gives a's 8 bytes followed by b's.
  return _mm_packus_epi16(_mm256_castsi256_si128(ordered), _mm256_extracti128_si256(ordered, 1));
}

}  // namespace

void idct_bytes(uint8_t out[64], const int16_t coefficients[64], const int32_t* dequant) {
  V rows[8];
  transform(coefficients, dequant, rows);
  // Each 16-byte store writes two rows; for example, rows 0 and 1 fill out[0..15].
  for (int r = 0; r < 8; r += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), low_bytes(rows[r], rows[r + 1]));
}

void idct_add(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64], const int32_t* dequant,
              const uint8_t* src, uint32_t src_pitch) {
  V rows[8];
  transform(coefficients, dequant, rows);
  // Every source row is read before any is written: they may overlap.
  for (int r = 0; r < 8; ++r) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * src_pitch));
    // Source bytes are zero-extended and added at 32 bits; only the low byte of each sum is stored
    // later, which matches the scalar add modulo 256.
    rows[r].v = _mm256_add_epi32(rows[r].v, _mm256_cvtepu8_epi32(s));
  }
  for (int r = 0; r < 8; r += 2) {
    const __m128i b = low_bytes(rows[r], rows[r + 1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + r * pitch), b);
    // The high 8 bytes of b, which are row r + 1, are moved down so that a 64-bit store can write
    // them.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (r + 1) * pitch), _mm_unpackhi_epi64(b, b));
  }
}

}  // namespace lumo::gen1::avx2
