// Dequantiser sets and the integer inverse transform with its three outputs.
#pragma once

#include <cstdint>

namespace lumo::gen1 {

// Factor of set q (0..15) by block position, in units of 1/2048.
const int32_t* gen1_intra_dequant(uint32_t q);
const int32_t* gen1_inter_dequant(uint32_t q);

// Transform results (before storing) by position; exposed for tests.
void gen1_idct(const int16_t coefficients[64], const int32_t* dequant, int32_t out[64]);

// Stores the low 8 bits of each result (no clamping).
void gen1_idct_put(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64],
                   const int32_t* dequant);
// Each result covers a 2x2 square of a 16x16 area.
void gen1_idct_put_doubled(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64],
                           const int32_t* dequant);
// dst = src + result modulo 256 with inter set `q`; dst and src may coincide.
void gen1_idct_add(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64], uint32_t q,
                   const uint8_t* src, uint32_t src_pitch);

}  // namespace lumo::gen1
