// Both transforms reduce to one complex FFT of n/2 points over the float
// pairs of the array: the inverse real DFT by splitting the Hermitian
// spectrum into an n/2-point spectrum, the inverse DCT by a rotation of the
// pairs (j, n - j), a forward real DFT and a closing pass of sums and
// differences of neighbours. No work buffer: everything stays in `a`.
#include "audio/audio_transforms.h"

#include <utility>

namespace lumo::audio {
namespace {

// cos and sin of pi * u / (2 * T) for 0 <= u < 4T, by quadrant.
inline void unit_angle(const float* q, uint32_t T, uint32_t u, float& c, float& s) {
  if (u <= T) {
    c = q[u];
    s = q[T - u];
  } else if (u <= 2 * T) {
    c = -q[2 * T - u];
    s = q[u - T];
  } else if (u <= 3 * T) {
    c = -q[u - 2 * T];
    s = -q[3 * T - u];
  } else {
    c = q[4 * T - u];
    s = -q[u - 3 * T];
  }
}

void bit_reverse(float* a, uint32_t m) {
  for (uint32_t i = 0, j = 0; i < m; ++i) {
    if (i < j) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
    uint32_t bit = m >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

struct Complex {
  float re, im;
};

inline Complex load(const float* p) { return {p[0], p[1]}; }
inline void store(float* p, Complex z) {
  p[0] = z.re;
  p[1] = z.im;
}
inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator*(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// Multiplication by +i (inverse) or -i (forward), exact.
template <bool kInverse>
inline Complex quarter_turn(Complex z) {
  return kInverse ? Complex{-z.im, z.re} : Complex{z.im, -z.re};
}

// Radix-4 step over four sub-transforms of length s held at z, z + s, z + 2s
// and z + 3s in the order of residues 0, 2, 1, 3 (bit-reversed input).
template <bool kInverse>
inline void radix4(float* z, uint32_t s, Complex w1, Complex w2, Complex w3, bool trivial) {
  Complex a0 = load(z), a2 = load(z + 2 * s), a1 = load(z + 4 * s), a3 = load(z + 6 * s);
  if (!trivial) {
    a1 = a1 * w1;
    a2 = a2 * w2;
    a3 = a3 * w3;
  }
  const Complex t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = quarter_turn<kInverse>(a1 - a3);
  store(z, t0 + t2);
  store(z + 2 * s, t1 + t3);
  store(z + 4 * s, t0 - t2);
  store(z + 6 * s, t1 - t3);
}

// m-point complex DFT in place: out[t] = sum_k z[k] e^(+-2 pi i k t / m),
// + for the inverse. m >= 2. Decimation in time from bit-reversed order:
// one radix-2 pass when log2 m is odd, then radix-4 passes.
template <bool kInverse>
void complex_fft(uint32_t m, float* a, const float* q, uint32_t T) {
  bit_reverse(a, m);
  uint32_t s = 1;
  if ((__builtin_ctz(m) & 1) != 0) {
    for (uint32_t i = 0; i < 2 * m; i += 4) {
      const Complex x = load(a + i), y = load(a + i + 2);
      store(a + i, x + y);
      store(a + i + 2, x - y);
    }
    s = 2;
  }
  for (; s < m; s *= 4) {
    const uint32_t len = 4 * s;
    const uint32_t ustep = T / s;  // unit angle index of 2 pi / len
    for (uint32_t k = 0; k < s; ++k) {
      Complex w1{1, 0}, w2{1, 0}, w3{1, 0};
      if (k != 0) {
        unit_angle(q, T, k * ustep, w1.re, w1.im);
        unit_angle(q, T, 2 * k * ustep, w2.re, w2.im);
        unit_angle(q, T, 3 * k * ustep, w3.re, w3.im);
        if (!kInverse) {
          w1.im = -w1.im;
          w2.im = -w2.im;
          w3.im = -w3.im;
        }
      }
      for (uint32_t g = k; g < m; g += len) radix4<kInverse>(a + 2 * g, s, w1, w2, w3, k == 0);
    }
  }
}

// Forward real DFT of n real values: a[0] = S[0], a[1] = S[n/2],
// a[2t] = S[t], a[2t+1] = D[t], with S - iD = sum_l x[l] e^(-2 pi i l t / n).
void forward_real_dft(uint32_t n, float* a, const float* q, uint32_t T) {
  const uint32_t m = n / 2;
  complex_fft<false>(m, a, q, T);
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

void inverse_real_dft(uint32_t n, float* a, uint32_t table_size, const float* tables) {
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
  complex_fft<true>(m, a, q, T);
}

void inverse_dct(uint32_t n, float* a, uint32_t table_size, const float* tables) {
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
  forward_real_dft(n, a, q, T);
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
