// Forward transforms matched to the decoder's inverse transforms: each is the
// exact inverse of the decoder's synthesis taken without its roundings, so
// coefficients quantised from it land as close to the source as the steps allow.
#pragma once

#include <cstdint>

namespace lumo::enc::gen2 {

// Integer mode: coefficients (stored row i, column j at 8 * i + j) whose
// inverse transform, without its truncating shifts, is `pixels` (row-major
// 8 x 8), on the scale the inverse expects.
void forward_transform(const int16_t pixels[64], double coeffs[64]);

// Floating mode: coefficients (dequantised, without the DC bias; index
// 8 * r + c with r the vertical frequency) whose inverse is `pixels`.
void float_forward_block(const int16_t pixels[64], double coeffs[64]);

}  // namespace lumo::enc::gen2
