// The two inverse transforms of the audio decoder, in place in single
// precision on n floats (n a power of two, 4 <= n <= table_size), driven by
// the quarter-wave table of trig_table.h.
#pragma once

#include <cstdint>

namespace lumo::audio {

struct AudioKernels;

// Both run their complex FFT through `kernels` (the decoder's own table).
// Input: a[0] = R[0], a[1] = R[n/2], a[2j] = R[j], a[2j+1] = I[j] (0 < j < n/2).
// Output k: (R[0] + R[n/2] cos(pi k)) / 2 + sum_j R[j] cos(2 pi j k / n) + I[j] sin(2 pi j k / n).
void inverse_real_dft(const AudioKernels& kernels, uint32_t n, float* a, uint32_t table_size,
                      const float* tables);

// Output k: sum_j a[j] cos(pi j (k + 1/2) / n), the first term not halved.
void inverse_dct(const AudioKernels& kernels, uint32_t n, float* a, uint32_t table_size,
                 const float* tables);

}  // namespace lumo::audio
