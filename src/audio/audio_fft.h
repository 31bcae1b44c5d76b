// The complex FFT under both audio transforms: m points (m a power of two,
// 2 <= m <= table_size / 2) stored as float pairs, in place:
// out[t] = sum_k z[k] e^(+-2 pi i k t / m), + for the inverse.
// The SSE2 form computes every value with the same operations in the same
// order as the scalar one, so both give identical results.
#pragma once

#include <cstdint>

namespace lumo::audio {

void complex_fft_scalar(uint32_t m, float* a, const float* table, uint32_t table_size,
                        bool inverse);
void complex_fft_sse2(uint32_t m, float* a, const float* table, uint32_t table_size, bool inverse);

}  // namespace lumo::audio
