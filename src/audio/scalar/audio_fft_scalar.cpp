/*
 * Scalar complex FFT: after first_passes, each radix-4 pass computes column k's twiddles once and
 * applies them to every group k, k + 4s, ... below m.
 */
#include "audio/audio_fft.h"

#include "audio/audio_fft_steps.h"

namespace lumo::audio {

void complex_fft_scalar(uint32_t m, float* a, const float* table, uint32_t table_size,
                        bool inverse) {
  using namespace fft;
  for (uint32_t s = first_passes(m, a, inverse); s < m; s *= 4) {
    for (uint32_t k = 0; k < s; ++k) {
      const Twiddles w = twiddles(table, table_size, s, k, inverse);
      for (uint32_t g = k; g < m; g += 4 * s) radix4(a + 2 * g, s, w, inverse);
    }
  }
}

}  // namespace lumo::audio
