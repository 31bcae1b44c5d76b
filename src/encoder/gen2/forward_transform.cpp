/*
 * Finds forward transforms by inverting the decoder's one-dimensional syntheses numerically rather
 * than by analysis formulas. Each synthesis is sampled on unit inputs to form an 8 x 8 matrix,
 * which is inverted once by Gauss-Jordan elimination into a function-local static. The inverse is
 * then applied along the columns and rows of each block. The integer mode inverts a shift-free
 * model of its synthesis and scales by 64, while the floating mode inverts the shared butterfly
 * with no scale.
 */
#include "encoder/gen2/forward_transform.h"

#include <algorithm>
#include <cmath>

#include "gen2/float_butterfly.h"

namespace lumo::enc::gen2 {

namespace {

// Inverse of the one-dimensional synthesis matrix whose column k is what the
// synthesis makes of the unit input k (Gauss-Jordan with partial pivoting).
template <class Synthesis>
void invert_synthesis(Synthesis synthesis, double inv[8][8]) {
  // Column k holds the synthesis of unit input k; the right half starts as the identity and ends
  // as the inverse.
  double m[8][16];
  for (int k = 0; k < 8; ++k) {
    double x[8] = {}, y[8];
    x[k] = 1.0;
    synthesis(x, y);
    for (int n = 0; n < 8; ++n) m[n][k] = y[n];
  }
  for (int i = 0; i < 8; ++i)
    for (int j = 8; j < 16; ++j) m[i][j] = j - 8 == i ? 1.0 : 0.0;
  for (int c = 0; c < 8; ++c) {
    // Swapping in the row with the largest entry in this column keeps the division below from
    // using a tiny pivot.
    int p = c;
    for (int i = c + 1; i < 8; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
    for (int j = 0; j < 16; ++j) std::swap(m[c][j], m[p][j]);
    const double d = m[c][c];
    for (int j = 0; j < 16; ++j) m[c][j] /= d;
    for (int i = 0; i < 8; ++i) {
      if (i == c) continue;
      const double f = m[i][c];
      for (int j = 0; j < 16; ++j) m[i][j] -= f * m[c][j];
    }
  }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) inv[i][j] = m[i][j + 8];
}

// The integer transform's synthesis with exact multipliers: the decoder's
// shifts, without their truncation.
void integer_synthesis(const double x[8], double y[8]) {
  const double a0 = x[0] + x[4], a1 = x[0] - x[4];
  const double a2 = x[2] * 1.25 + x[6] * 0.5, a3 = x[2] * 0.5 - x[6] * 1.25;
  const double e0 = a0 + a2, e3 = a0 - a2, e1 = a1 + a3, e2 = a1 - a3;
  const double o = x[7] + (x[3] - x[5]), r = x[1] + (x[3] + x[5]);
  const double e = x[1] - (x[3] + x[5]), b = (x[3] - x[5]) - x[7];
  // 1 + 0.25 - 0.0625 = 1.1875 and 1 - 0.25 - 0.0625 = 0.6875 are built from powers of two, the
  // decoder's shifts taken exactly.
  const double t = o / 4 + r * (1 + 0.25 - 0.0625), s = r / 4 - o * (1 + 0.25 - 0.0625);
  const double v = e + b * (1 - 0.25 - 0.0625), w = e * (1 - 0.25 - 0.0625) - b;
  const double out[8] = {e0 + t, e1 + v, e2 + w, e3 + s, e3 - s, e2 - w, e1 - v, e0 - t};
  for (int n = 0; n < 8; ++n) y[n] = out[n];
}

struct Analysis {
  double inv[8][8];
  template <class Synthesis>
  explicit Analysis(Synthesis synthesis) {
    invert_synthesis(synthesis, inv);
  }
};

}  // namespace

void forward_transform(const int16_t pixels[64], double coeffs[64]) {
  static const Analysis an(integer_synthesis);
  const auto& a = an.inv;
  // out[r][c] = sum_ij A[c][i] A[r][j] C[i][j] / 64, so
  // C[i][j] = 64 sum_rc inv[i][c] inv[j][r] out[r][c].
  double t[8][8];  // t[i][r] = sum_c inv[i][c] out[r][c]
  // The first pass applies the inverse along each row r, over its columns c. The second applies it
  // across rows, and the factor 64 undoes the decoder's division by 64.
  for (int i = 0; i < 8; ++i)
    for (int r = 0; r < 8; ++r) {
      double s = 0;
      for (int c = 0; c < 8; ++c) s += a[i][c] * pixels[8 * r + c];
      t[i][r] = s;
    }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      double s = 0;
      for (int r = 0; r < 8; ++r) s += a[j][r] * t[i][r];
      coeffs[8 * i + j] = 64.0 * s;
    }
}

void float_forward_block(const int16_t pixels[64], double coeffs[64]) {
  // The lambda adapts float_butterfly to the synthesis callable; this static is separate from the
  // integer one and is built on the first call.
  static const Analysis an([](const double* x, double* y) { lumo::gen2::float_butterfly(x, y); });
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
      for (int n = 0; n < 8; ++n) s += a[c][n] * t[r][n];
      coeffs[8 * r + c] = s;
    }
}

}  // namespace lumo::enc::gen2
