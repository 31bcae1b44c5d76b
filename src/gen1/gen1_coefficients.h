// Bit-plane coded transform coefficients and residue differences.
#pragma once

#include <cstdint>

#include "base/bit_reader.h"

namespace lumo::gen1 {

// Block position (row * 8 + column) of each internal index, and the inverse.
extern const uint8_t kInternalToPosition[64];
extern const uint8_t kPositionToInternal[64];

// Fills positions 1..63 of `coefficients` (position 0 holds the DC value and
// is left alone); positions not coded become 0.
void gen1_read_coefficients(int16_t coefficients[64], BitReader& r);

// 64 differences by internal index; `limit` caps the number of value changes
// at limit + 1.
void gen1_read_residue(BitReader& r, uint32_t limit, int8_t differences[64]);

// dst = src + residue, modulo 256; dst and src may be the same block.
void gen1_add_residue(uint8_t* dst, uint32_t pitch, BitReader& r, uint32_t limit,
                      const uint8_t* src, uint32_t src_pitch);

}  // namespace lumo::gen1
