/*
 * Computes the in-place complex FFT of m float pairs: first_passes bit-reverses and does the
 * twiddle-free passes, then radix-4 passes grow the sub-transform length s by four until it
 * reaches m.
 */
#include "audio/audio_fft.h"

#include "audio/audio_fft_steps.h"
#include "lumo/lumo_base.h"

namespace lumo::audio {

void complex_fft_scalar(uint32_t m, float* a, const float* table, uint32_t table_size, bool inverse) {
  using namespace fft;
  for (uint32_t s = first_passes(m, a, inverse); s < m; s *= 4) {
    for (uint32_t k = 0; k < s; ++k) {
      const Twiddles w = twiddles(table, table_size, s, k, inverse);
      for (uint32_t g = k; g < m; g += 4 * s) radix4(a + 2 * g, s, w, inverse);
    }
  }
}

void complex_fft(uint32_t m, float* a, const float* table, uint32_t table_size, bool inverse) {
  // The feature test runs once, on the first call.
  static const bool sse2 = (lumo_cpu_features() & LUMO_CPU_SSE2) != 0;
  if (sse2) {
    complex_fft_sse2(m, a, table, table_size, inverse);
  } else {
    complex_fft_scalar(m, a, table, table_size, inverse);
  }
}

}  // namespace lumo::audio
