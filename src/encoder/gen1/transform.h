// Analysis side of the block transform: coefficients for the decoder's
// integer inverse transform, found by projecting onto its basis, and their
// quantisation for one dequantiser set.
#pragma once

#include <cstdint>

namespace lumo::enc::gen1 {

// Transform-domain values (before dequantisation) of 64 pixel values,
// by block position.
void forward_transform(const double pixels[64], double out[64]);

// Quantised coefficients for `dequant` (factors by position, 1/2048 units):
// each value divided by its step and rounded, small ones towards zero by
// `deadzone` (0 = plain rounding). Magnitudes are capped at 32767.
void quantise(const double transformed[64], const int32_t* dequant, double deadzone,
              int16_t out[64]);

// Pixel change one unit of the DC coefficient makes with this factor.
double dc_step(int32_t dc_factor);

}  // namespace lumo::enc::gen1
