// The encoder's copy of the decoder's pixel arithmetic, bit for bit where the
// encoder must predict exactly what the decoder will hold: the inverse
// transform, the motion-compensated predictions, the residual edge filter
// and block sums. Also the forward transform matched to the inverse.
#pragma once

#include <cstdint>

namespace lumo::enc {

// coeffs[8 * i + j]: stored row i (horizontal frequency), column j.
// out: 8 x 8 residuals, row-major with pitch 8.
void inverse_transform(const int16_t coeffs[64], int16_t out[64]);

// Coefficients whose inverse transform (without its truncating shifts) is
// `pixels` (row-major 8 x 8), on the scale the inverse expects.
void forward_transform(const int16_t pixels[64], double coeffs[64]);

// 16 x 16 luma prediction at half-pixel position (hx, hy) of `src` (the
// whole-pixel position); dst pitch 16.
void predict_16x16(const uint8_t* src, int32_t pitch, uint32_t hx, uint32_t hy, uint8_t* dst);
// 8 x 8 chroma prediction at quarter-pixel fractions; dst pitch given.
void predict_8x8(const uint8_t* src, int32_t pitch, uint32_t fx, uint32_t fy, uint8_t* dst,
                 int32_t dst_pitch);

// Residual-domain edge filter over four samples a0, a1 | a2, a3 with the
// per-side block words (class in bits 13-14).
void filter_residual_line(int16_t* a0, int16_t* a1, int16_t* a2, int16_t* a3, uint16_t w1, uint16_t w2);
// Whether the residual edge between blocks with words w1 and w2 is filtered.
bool residual_edge_filtered(uint16_t w1, uint16_t w2);

// Rounded-average sum of an 8 x 8 block (about eight times its mean).
uint32_t block_sum(const uint8_t* src, int32_t pitch);

// Clamps a quarter's absolute half-pixel coordinate against the limit
// (twice the plane size), keeping its parity.
int32_t clamp_position(int32_t c, int32_t limit);

}  // namespace lumo::enc
