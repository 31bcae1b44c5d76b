// Both transforms reduce to one complex FFT of n/2 points over the float
// pairs of the array: the inverse real DFT by splitting the Hermitian
// spectrum into an n/2-point spectrum, the inverse DCT by a rotation of the
// pairs (j, n - j), a forward real DFT and a closing pass of sums and
// differences of neighbours. No work buffer: everything stays in `a`.
#include "audio/audio_transforms.h"

#include "audio/audio_fft_steps.h"
#include "audio/audio_kernels.h"

namespace lumo::audio {
namespace {

using fft::unit_angle;

// Forward real DFT of n real values: a[0] = S[0], a[1] = S[n/2],
// a[2t] = S[t], a[2t+1] = D[t], with S - iD = sum_l x[l] e^(-2 pi i l t / n).
void forward_real_dft(const AudioKernels& kernels, uint32_t n, float* a, const float* q,
                      uint32_t T) {
  const uint32_t m = n / 2;
  kernels.complex_fft(m, a, q, T, false);
  const float z0r = a[0], z0i = a[1];
  a[0] = z0r + z0i;
  a[1] = z0r - z0i;
  const uint32_t ustep = 4 * T / n;  // unit angle index of 2 pi / n
  for (uint32_t j = 1; j < m - j; ++j) {
    const uint32_t k = m - j;
    const float pr = a[2 * j], pi = a[2 * j + 1];
    const float qr = a[2 * k], qi = -a[2 * k + 1];  // conj(Z[k])
    const float er = 0.5f * (pr + qr), ei = 0.5f * (pi + qi);
    // (P - Q) / (2i)
    const float orr = 0.5f * (pi - qi), oi = -0.5f * (pr - qr);
    float c, s;
    unit_angle(q, T, j * ustep, c, s);
    // W = e^(-2 pi i j / n) = c - i s; W * O
    const float wr = c * orr + s * oi, wi = c * oi - s * orr;
    // X[j] = E + WO, X[k] = conj(E - WO); stored as (Re X, -Im X).
    a[2 * j] = er + wr;
    a[2 * j + 1] = -(ei + wi);
    a[2 * k] = er - wr;
    a[2 * k + 1] = ei - wi;
  }
  // j = m/2: X = conj(Z), already in (Re X, -Im X) form.
}

}  // namespace

void inverse_real_dft(const AudioKernels& kernels, uint32_t n, float* a, uint32_t table_size,
                      const float* tables) {
  const float* q = tables;
  const uint32_t T = table_size;
  const uint32_t m = n / 2;
  const float r0 = a[0], rm = a[1];
  a[0] = 0.5f * (r0 + rm);
  a[1] = 0.5f * (r0 - rm);
  const uint32_t ustep = 4 * T / n;
  for (uint32_t j = 1; j < m - j; ++j) {
    const uint32_t k = m - j;
    // A = X[j] = R[j] - i I[j], B = conj(X[k]) = R[k] + i I[k].
    const float ar = a[2 * j], ai = -a[2 * j + 1];
    const float br = a[2 * k], bi = a[2 * k + 1];
    const float sr = 0.5f * (ar + br), si = 0.5f * (ai + bi);
    const float hr = 0.5f * (ar - br), hi = 0.5f * (ai - bi);
    float c, s;
    unit_angle(q, T, j * ustep, c, s);
    // D = e^(2 pi i j / n) * (A - B) / 2
    const float dr = c * hr - s * hi, di = c * hi + s * hr;
    // C[j] = S + iD, C[k] = conj(S) + i conj(D).
    a[2 * j] = sr - di;
    a[2 * j + 1] = si + dr;
    a[2 * k] = sr + di;
    a[2 * k + 1] = dr - si;
  }
  // j = m/2: C = conj(X[m/2]) = (R, I), already in place.
  kernels.complex_fft(m, a, q, T, true);
}

void inverse_dct(const AudioKernels& kernels, uint32_t n, float* a, uint32_t table_size,
                 const float* tables) {
  const float* q = tables;
  const uint32_t T = table_size;
  const uint32_t m = n / 2;
  // Rotate the pairs (l, n - l) by pi l / (2n) into the even part of the
  // cosine-weighted and the odd part of the sine-weighted inputs.
  const uint32_t ustep = T / n;
  for (uint32_t l = 1; l < m; ++l) {
    const uint32_t h = n - l;
    const float c = q[l * ustep], s = q[T - l * ustep];
    const float d = a[l] - a[h], p = a[l] + a[h];
    a[l] = 0.5f * (d * c + p * s);
    a[h] = 0.5f * (p * c - d * s);
  }
  a[m] *= q[T / 2];
  forward_real_dft(kernels, n, a, q, T);
  // Neighbour sums and differences give the outputs in natural order.
  const float last = a[1];
  for (uint32_t t = 1; t < m; ++t) {
    const float s = a[2 * t], d = a[2 * t + 1];
    a[2 * t - 1] = s + d;
    a[2 * t] = s - d;
  }
  a[n - 1] = last;
}

}  // namespace lumo::audio
