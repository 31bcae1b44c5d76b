// The one-dimensional butterfly of the floating mode's inverse transform. The
// decoder runs it in single precision; the encoder runs it in double precision
// on unit vectors to derive the forward transform that matches it.
#pragma once

namespace lumo::gen2 {

inline constexpr float kFloatK1 = 1.84775901f;
inline constexpr float kFloatK2 = 2.61312604f;
inline constexpr float kFloatK3 = 1.41421354f;
inline constexpr float kFloatK4 = 1.08239222f;

template <class T>
inline void float_butterfly(const T* x, T* y) {
  const T k1 = kFloatK1, k2 = kFloatK2, k3 = kFloatK3, k4 = kFloatK4;
  const T h = (x[3] + x[5]) + (x[1] + x[7]);
  const T o = (x[2] + x[6]) + (x[0] + x[4]);
  const T t = ((x[1] - x[7]) - (x[3] - x[5])) * k1;
  const T u = ((x[3] - x[5]) * k2 + t) - h;
  const T v = (x[2] - x[6]) * k3 - (x[2] + x[6]);
  const T wv = x[0] - x[4];
  const T d = ((x[1] + x[7]) - (x[3] + x[5])) * k3 - u;
  const T g = ((x[1] - x[7]) * k4 - t) + d;
  const T e = (x[0] + x[4]) - (x[2] + x[6]);
  y[0] = h + o;
  y[1] = u + (v + wv);
  y[2] = d + (wv - v);
  y[3] = e - g;
  y[4] = g + e;
  y[5] = (wv - v) - d;
  y[6] = (v + wv) - u;
  y[7] = o - h;
}

}  // namespace lumo::gen2
