// Dequantiser sets and the integer inverse transform (the reference of the
// decoder's kernels, and the encoder's own reconstruction).
#pragma once

#include <cstdint>

namespace lumo::gen1 {

// Factor of set q (0..15) by block position, in units of 1/2048.
const int32_t* gen1_intra_dequant(uint32_t q);
const int32_t* gen1_inter_dequant(uint32_t q);

// Transform results (before storing) by position.
void gen1_idct(const int16_t coefficients[64], const int32_t* dequant, int32_t out[64]);

}  // namespace lumo::gen1
