// Steps shared by the scalar and SSE2 forms of the complex FFT: decimation in
// time from bit-reversed order, one radix-2 pass when log2 m is odd, then
// radix-4 passes over sub-transforms of length s = 1 or 2, then 4s, 16s, ...
#pragma once

#include <cstdint>
#include <utility>

namespace lumo::audio::fft {

// cos and sin of pi * u / (2 * T) for 0 <= u < 4T, by quadrant of the
// quarter-wave table.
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
inline Complex quarter_turn(Complex z, bool inverse) {
  return inverse ? Complex{-z.im, z.re} : Complex{z.im, -z.re};
}

// Twiddles e^(+-2 pi i r k / (4s)) for r = 1, 2, 3.
struct Twiddles {
  Complex w1, w2, w3;
};
inline Twiddles twiddles(const float* q, uint32_t T, uint32_t s, uint32_t k, bool inverse) {
  const uint32_t u = k * (T / s);  // unit angle index of 2 pi k / (4s)
  Twiddles t;
  unit_angle(q, T, u, t.w1.re, t.w1.im);
  unit_angle(q, T, 2 * u, t.w2.re, t.w2.im);
  unit_angle(q, T, 3 * u, t.w3.re, t.w3.im);
  if (!inverse) {
    t.w1.im = -t.w1.im;
    t.w2.im = -t.w2.im;
    t.w3.im = -t.w3.im;
  }
  return t;
}

inline void bit_reverse(float* a, uint32_t m) {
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

// Radix-4 step over four sub-transforms of length s held at z, z + s, z + 2s
// and z + 3s (complex units) in the order of residues 0, 2, 1, 3.
inline void radix4(float* z, uint32_t s, const Twiddles& w, bool inverse) {
  const Complex a0 = load(z), a2 = load(z + 2 * s) * w.w2, a1 = load(z + 4 * s) * w.w1,
                a3 = load(z + 6 * s) * w.w3;
  const Complex t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = quarter_turn(a1 - a3, inverse);
  store(z, t0 + t2);
  store(z + 2 * s, t1 + t3);
  store(z + 4 * s, t0 - t2);
  store(z + 6 * s, t1 - t3);
}

// Bit reversal and the passes whose twiddles are all 1; returns the length
// of the sub-transforms done (1, 2 or 4).
inline uint32_t first_passes(uint32_t m, float* a, bool inverse) {
  bit_reverse(a, m);
  if ((__builtin_ctz(m) & 1) != 0) {
    for (uint32_t i = 0; i < 2 * m; i += 4) {
      const Complex x = load(a + i), y = load(a + i + 2);
      store(a + i, x + y);
      store(a + i + 2, x - y);
    }
    return 2;
  }
  for (uint32_t i = 0; i < 2 * m; i += 8) {
    float* z = a + i;
    const Complex a0 = load(z), a2 = load(z + 2), a1 = load(z + 4), a3 = load(z + 6);
    const Complex t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = quarter_turn(a1 - a3, inverse);
    store(z, t0 + t2);
    store(z + 2, t1 + t3);
    store(z + 4, t0 - t2);
    store(z + 6, t1 - t3);
  }
  return 4;
}

}  // namespace lumo::audio::fft
