/*
 * Forward transforms in double precision: fft is an in-place iterative radix-2 transform, and both
 * analyses run it with sign -1, then rescale and reorder its bins into the layouts their inverses
 * expect.
 */
#include "encoder/audio/fft.h"

#include <cmath>
#include <numbers>

namespace lumo::enc::audio {

void fft(std::vector<std::complex<double>>& a, int sign) {
  const size_t n = a.size();
  // Bit-reversal permutation, so the later passes can combine neighbours in place; j holds the
  // bit-reversed index of i.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = sign * 2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1, 0);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

std::vector<double> analyse_real_dft(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> c(x.begin(), x.end());
  fft(c, -1);
  std::vector<double> a(n);
  // Weight 2/n: for n = 4 and x all 1, c[0] = 4 gives a[0] = 2, which the inverse halves back to
  // 1. The sine terms are negated because the forward FFT gives minus their sum.
  const double k = 2.0 / static_cast<double>(n);
  a[0] = k * c[0].real();
  a[1] = k * c[n / 2].real();
  for (size_t j = 1; j < n / 2; ++j) {
    a[2 * j] = k * c[j].real();
    a[2 * j + 1] = -k * c[j].imag();
  }
  return a;
}

std::vector<double> analyse_dct(const std::vector<double>& x) {
  // The DCT of x from the FFT of its mirrored extension.
  const size_t n = x.size();
  // The 2n-point mirror x0..x(n-1), x(n-1)..x0 requires 2n to be a power of two; rotating bin j by
  // pi j/(2n) leaves twice the cosine sum as its real part.
  std::vector<std::complex<double>> c(2 * n);
  for (size_t k = 0; k < n; ++k) c[k] = c[2 * n - 1 - k] = x[k];
  fft(c, -1);
  std::vector<double> a(n);
  for (size_t j = 0; j < n; ++j) {
    const double ang = -std::numbers::pi * static_cast<double>(j) / (2.0 * static_cast<double>(n));
    const double sum = (c[j] * std::complex<double>(std::cos(ang), std::sin(ang))).real() / 2.0;
    // The first term gets 1/n and the rest 2/n because the inverse does not halve a[0].
    a[j] = (j == 0 ? 1.0 : 2.0) * sum / static_cast<double>(n);
  }
  return a;
}

}  // namespace lumo::enc::audio
