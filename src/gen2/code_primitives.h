// Variable-length codes of the second-generation bitstream, built on the
// shared BitReader: signed Exp-Golomb with escape, the two count-of-ones
// magnitude codes, the run-length coded bit array and table-driven prefix codes.
#pragma once

#include <cstdint>

#include "base/bit_reader.h"

namespace lumo::gen2 {

// Number of 0 bits before the first 1 among the low `limit` bits of v
// (limit when they are all 0).
inline uint32_t count_low_zeros(uint32_t v, uint32_t limit) {
  const uint32_t m = v & low_bits_mask(limit);
  return m == 0 ? limit : static_cast<uint32_t>(__builtin_ctz(m));
}

// Set bits of a 16-bit value, in a few instructions where the baseline
// instruction set has no population count (the builtin calls a library routine).
inline uint32_t count_ones16(uint32_t v) {
  v &= 0xFFFFu;
  v -= (v >> 1) & 0x5555u;
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return (v + (v >> 8)) & 0x1Fu;
}

// Zigzag: 0, 1, 2, 3, 4 -> 0, -1, 1, -2, 2.
inline int32_t zigzag_decode(uint32_t w) {
  return (w & 1u) ? -static_cast<int32_t>((w + 1u) >> 1) : static_cast<int32_t>(w >> 1);
}

// Exp-Golomb code whose 16-zero prefix escapes to a raw 16-bit value + 65535.
inline int32_t read_signed_golomb(BitReader& r) {
  const uint32_t k = count_low_zeros(peek_bits(r, 16), 16);
  if (k == 16) {
    skip_bits(r, 16);
    return zigzag_decode(read_bits(r, 16) + 65535u);
  }
  skip_bits(r, k + 1);
  const uint32_t i = k ? read_bits(r, k) : 0u;
  return zigzag_decode((1u << k) - 1u + i);
}

// Length of the run of 1 bits (0..11) among the next 11 bits; consumes the run
// and the bit after it (the 12th bit whatever its value when all 11 are ones).
inline uint32_t read_ones_run(BitReader& r) {
  const uint32_t u = count_low_zeros(~peek_bits(r, 11), 11);
  skip_bits(r, u + 1);
  return u;
}

// Coefficient level magnitude, 1..1025.
inline uint32_t read_ac_magnitude(BitReader& r) {
  const uint32_t u = read_ones_run(r);
  if (u < 3) return u + 1;
  const uint32_t k = u - 2;
  return (1u << k) + 2u + read_bits(r, k);
}

// DC residual magnitude, 0..513.
inline uint32_t read_dc_magnitude(BitReader& r) {
  const uint32_t u = read_ones_run(r);
  if (u < 4) return u;
  const uint32_t k = u - 3;
  return (1u << k) + 2u + read_bits(r, k);
}

// Prefix-coded symbol through a table of (symbol << 4) | length entries
// indexed by the next `peek` bits.
inline uint32_t read_prefix_symbol(BitReader& r, const uint8_t* table, uint32_t peek) {
  const uint8_t e = table[peek_bits(r, peek)];
  skip_bits(r, e & 15u);
  return e >> 4;
}

// Fills array bits 1..n (bit j at byte j / 8, bit j % 8) from the run-length
// code; bit 0 and the bytes' other bits are left as they are (callers clear
// the array first).
void read_bit_array(BitReader& r, uint32_t n, uint8_t* out);

}  // namespace lumo::gen2
