/*
 * Float reconstruction of 8x8 blocks and its inverse: butterfly is an 8-point transform built from
 * four fixed multipliers, float_inverse_block dequantizes levels and runs it over columns then
 * rows, and float_forward_block undoes those two passes with the exact inverse of the butterfly's
 * matrix, which FloatAnalysis builds once on first use.
 */
#include "encoder/float_mode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace lumo::enc {

namespace {

const float kK1 = std::bit_cast<float>(0x3FEC835Eu);
const float kK2 = std::bit_cast<float>(0x40273D75u);
const float kK3 = std::bit_cast<float>(0x3FB504F3u);
const float kK4 = std::bit_cast<float>(0x3F8A8BD4u);

template <class T>
void butterfly(const T x[8], T y[8], T k1, T k2, T k3, T k4) {
  // y[0] is the sum of all eight inputs, and y[7] the even-indexed inputs less the odd-indexed
  // ones.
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

struct FloatAnalysis {
  double inv[8][8];
  FloatAnalysis() {
    double a[8][8];
    // Column k of a is the butterfly's response to a unit impulse at input k.
    for (int k = 0; k < 8; ++k) {
      double x[8] = {}, y[8];
      x[k] = 1.0;
      butterfly<double>(x, y, kK1, kK2, kK3, kK4);
      for (int n = 0; n < 8; ++n) a[n][k] = y[n];
    }
    double m[8][16];
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 16; ++j) m[i][j] = j < 8 ? a[i][j] : (j - 8 == i ? 1.0 : 0.0);
    // Gauss-Jordan elimination on [a | I] with partial pivoting leaves the inverse in the right
    // half.
    for (int c = 0; c < 8; ++c) {
      int p = c;
      for (int i = c + 1; i < 8; ++i)
        if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
      for (int j = 0; j < 16; ++j) std::swap(m[c][j], m[p][j]);
      const double dd = m[c][c];
      for (int j = 0; j < 16; ++j) m[c][j] /= dd;
      for (int i = 0; i < 8; ++i) {
        if (i == c) continue;
        const double f = m[i][c];
        for (int j = 0; j < 16; ++j) m[i][j] -= f * m[c][j];
      }
    }
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) inv[i][j] = m[i][j + 8];
  }
};

int16_t to_sample(float v) {
  // Truncate toward zero, saturate, remove the bias (16-bit wrap).
  int32_t i;
  // The negated comparisons also send NaN to -32768. The bias removal then wraps: a clamped -32768
  // becomes -33280, stored as 32256.
  if (!(v > -32769.0f)) {
    i = -32768;
  } else if (!(v < 32768.0f)) {
    i = 32767;
  } else {
    i = static_cast<int32_t>(v);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(i - 512));
}

}  // namespace

void float_inverse_block(const int16_t levels[64], int32_t dc, int q, const float* matrix, int16_t samples[64]) {
  float in[64];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const int i = 8 * r + c;
      // The weight for row r, column c is read from matrix at 8c + r, so matrix is stored
      // transposed relative to levels.
      const float factor = matrix[8 * c + r] * kFloatAcMultiplier[q];
      in[i] = static_cast<float>(levels[i]) * factor;
    }
  // The DC term replaces the dequantized one: dc/8 plus 512.5, of which to_sample takes 512 back
  // out.
  in[0] = static_cast<float>(dc) * 0.125f + 512.5f;
  float p[8][8];
  for (int c = 0; c < 8; ++c) {
    float x[8], y[8];
    for (int k = 0; k < 8; ++k) x[k] = in[8 * k + c];
    butterfly<float>(x, y, kK1, kK2, kK3, kK4);
    for (int k = 0; k < 8; ++k) p[k][c] = y[k];
  }
  for (int k = 0; k < 8; ++k) {
    float y[8];
    butterfly<float>(p[k], y, kK1, kK2, kK3, kK4);
    for (int n = 0; n < 8; ++n) samples[8 * k + n] = to_sample(y[n]);
  }
}

void float_forward_block(const int16_t pixels[64], double coeffs[64]) {
  static const FloatAnalysis an;
  const auto& a = an.inv;
  double t[8][8];  // t[r][n] = sum_k inv[r][k] pixels[k][n]
  for (int r = 0; r < 8; ++r)
    for (int n = 0; n < 8; ++n) {
      double s = 0;
      for (int k = 0; k < 8; ++k) s += a[r][k] * pixels[8 * k + n];
      t[r][n] = s;
    }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      double s = 0;
      // The second pass applies the inverse along each row, mirroring the row butterfly of
      // float_inverse_block; dequantization weights, bias and rounding are not undone here.
      for (int n = 0; n < 8; ++n) s += a[c][n] * t[r][n];
      coeffs[8 * r + c] = s;
    }
}

int32_t float_dc_contribution(int32_t dc) {
  // Adds just under one half, then truncates toward zero.
  const float v = static_cast<float>(dc) * 0.125f + 0.4999999f;
  return static_cast<int32_t>(v);
}

}  // namespace lumo::enc
