// The floating mode's inverse transform of the four blocks of a quarter.
#pragma once

#include <cstdint>

namespace lumo::gen2 {

// Samples of four blocks from their levels (index-major: level of coefficient
// i of block b at levels[4 * i + b]), the quantizer q (0..15), the
// dequantization matrix and the four DC values. The best variant built in.
void float_inverse_transform(const int32_t* levels, uint32_t q, const float* matrix,
                             const int32_t* dc, int16_t (*out)[64]);

// Reference version, and the four-lane version where the compiler targets SSE2.
void float_inverse_transform_scalar(const int32_t* levels, uint32_t q, const float* matrix,
                                    const int32_t* dc, int16_t (*out)[64]);
#if defined(__SSE2__)
void float_inverse_transform_sse2(const int32_t* levels, uint32_t q, const float* matrix,
                                  const int32_t* dc, int16_t (*out)[64]);
#endif

}  // namespace lumo::gen2
