// Forward transforms of the sound encoder, in double precision: a complex
// FFT and the two analyses whose inverses the sound decoder computes.
#pragma once

#include <complex>
#include <vector>

namespace lumo::enc::audio {

// In place, size a power of two; sign -1 is the forward direction.
void fft(std::vector<std::complex<double>>& a, int sign);

// Coefficients a[0] = R0, a[1] = R(n/2), a[2j] = Rj, a[2j+1] = Ij whose
// inverse real DFT (half weight on R0 and R(n/2), cosine and sine sums
// without scaling) gives back x exactly.
std::vector<double> analyse_real_dft(const std::vector<double>& x);

// Coefficients whose inverse DCT (sum of a[j] cos(pi j (k + 1/2) / n), the
// first term not halved) gives back x exactly.
std::vector<double> analyse_dct(const std::vector<double>& x);

}  // namespace lumo::enc::audio
