/*
 * Reproduces the decoder's fixed-point pixel arithmetic so the encoder's reconstruction matches
 * what the decoder holds. The inverse transform is an 8-point integer transform run over columns
 * and then rows, with 16-bit wraparound. Prediction is six-tap at half pixels and bilinear at
 * quarter pixels, followed by the residual edge filter and rounded block sums. The forward
 * transform inverts the same basis in double precision, through a matrix computed once from the
 * exact multipliers the shifts approximate.
 */
#include "encoder/recon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumo::enc {

namespace {

// Truncates to 16 bits with two's-complement wraparound, as every intermediate of the decoder's
// transform does.
inline int16_t w16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// One-dimensional inverse of eight inputs. The shift sums stand for the multipliers 1.25, 0.5,
// 1.1875 (1 + 1/4 - 1/16) and 0.6875 (1 - 1/4 - 1/16). Every partial sum is wrapped so overflow
// behaves as in the decoder.
void t1(const int16_t x[8], int16_t y[8]) {
  const int16_t a0 = w16(x[0] + x[4]);
  const int16_t a1 = w16(x[0] - x[4]);
  const int16_t a2 = w16(x[2] + (x[2] >> 2) + (x[6] >> 1));
  const int16_t a3 = w16((x[2] >> 1) - w16(x[6] + (x[6] >> 2)));
  const int16_t e0 = w16(a0 + a2), e3 = w16(a0 - a2), e1 = w16(a1 + a3), e2 = w16(a1 - a3);
  const int16_t d35 = w16(x[3] - x[5]), s35 = w16(x[3] + x[5]);
  const int16_t o = w16(x[7] + d35);
  const int16_t r = w16(x[1] + s35);
  const int16_t e = w16(x[1] - s35);
  const int16_t b = w16(d35 - x[7]);
  const int16_t t = w16((o >> 2) + r + (r >> 2) - (r >> 4));
  const int16_t s = w16((r >> 2) - w16(o + (o >> 2) - (o >> 4)));
  const int16_t v = w16(e + w16(b - (b >> 2) - (b >> 4)));
  const int16_t w = w16(w16(e - (e >> 2) - (e >> 4)) - b);
  y[0] = w16(e0 + t);
  y[7] = w16(e0 - t);
  y[1] = w16(e1 + v);
  y[6] = w16(e1 - v);
  y[2] = w16(e2 + w);
  y[5] = w16(e2 - w);
  y[3] = w16(e3 + s);
  y[4] = w16(e3 - s);
}

// The transform's basis without the shifts' truncation: column k of the
// one-dimensional inverse is basis[.][k].
struct Analysis {
  double inv[8][8];  // inverse of the one-dimensional synthesis matrix
  // Column k of `a` is the synthesis applied to unit vector k, so `a` maps coefficients to samples
  // and its inverse maps samples back to coefficients.
  Analysis() {
    double a[8][8];
    for (int k = 0; k < 8; ++k) {
      // Synthesis with exact multipliers, on a unit input.
      double x[8] = {};
      x[k] = 1.0;
      const double a0 = x[0] + x[4], a1 = x[0] - x[4];
      const double a2 = x[2] * 1.25 + x[6] * 0.5, a3 = x[2] * 0.5 - x[6] * 1.25;
      const double e0 = a0 + a2, e3 = a0 - a2, e1 = a1 + a3, e2 = a1 - a3;
      const double o = x[7] + (x[3] - x[5]), r = x[1] + (x[3] + x[5]);
      const double e = x[1] - (x[3] + x[5]), b = (x[3] - x[5]) - x[7];
      const double t = o / 4 + r * (1 + 0.25 - 0.0625), s = r / 4 - o * (1 + 0.25 - 0.0625);
      const double v = e + b * (1 - 0.25 - 0.0625), w = e * (1 - 0.25 - 0.0625) - b;
      const double y[8] = {e0 + t, e1 + v, e2 + w, e3 + s, e3 - s, e2 - w, e1 - v, e0 - t};
      for (int n = 0; n < 8; ++n) a[n][k] = y[n];
    }
    // Gauss-Jordan inversion.
    double m[8][16];
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 16; ++j) m[i][j] = j < 8 ? a[i][j] : (j - 8 == i ? 1.0 : 0.0);
    // Partial pivoting: the row with the largest magnitude in column c is swapped up before it is
    // normalized, keeping the divisions well conditioned.
    for (int c = 0; c < 8; ++c) {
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
};

const Analysis& analysis() {
  // Built on the first call only; C++ initializes a function-local static exactly once, even with
  // concurrent callers.
  static const Analysis a;
  return a;
}

inline uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The weights 1/2, -2, 19/2, 19/2, -2, 1/2 sum to 16, so callers add 8 and shift right by 4. A
// flat run of 100 gives 100 + 1900 - 400 = 1600, which returns to 100.
inline int32_t six_tap(int32_t m2, int32_t m1, int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
  return ((m2 + p3) >> 1) + (((p0 + p1) * 19) >> 1) - 2 * (m1 + p2);
}

}  // namespace

// Pass 1 runs over the stored columns and pass 2 over the pass-1 outputs. The final >> 6 removes
// the factor 64 that forward_transform multiplies in.
void inverse_transform(const int16_t c[64], int16_t out[64]) {
  int16_t p[8][8];  // p[k][j]: pass 1 output k of stored column j
  for (int j = 0; j < 8; ++j) {
    int16_t x[8], y[8];
    for (int i = 0; i < 8; ++i) x[i] = c[8 * i + j];
    t1(x, y);
    for (int k = 0; k < 8; ++k) p[k][j] = y[k];
  }
  for (int k = 0; k < 8; ++k) {
    int16_t q[8];
    t1(p[k], q);
    // Output row r, column c is Q[c][r] >> 6: pass-2 row k is output column k.
    for (int r = 0; r < 8; ++r) out[8 * r + k] = static_cast<int16_t>(q[r] >> 6);
  }
}

// The result is not rounded; callers round or quantize the doubles themselves.
void forward_transform(const int16_t pixels[64], double coeffs[64]) {
  const auto& a = analysis().inv;
  // out[r][c] = sum_ij A[c][i] A[r][j] C[i][j] / 64, so
  // C[i][j] = 64 sum_rc inv[i][c] inv[j][r] out[r][c].
  double t[8][8];  // t[i][r] = sum_c inv[i][c] out[r][c]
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

// Reads outside the 16 x 16 block: two samples before and three after along each filtered axis, a
// margin that clamp_position keeps inside the plane. A whole-pixel position is a plain copy, and a
// single half-pixel axis filters once.
void predict_16x16(const uint8_t* s, int32_t pitch, uint32_t hx, uint32_t hy, uint8_t* dst) {
  if (!hx && !hy) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) dst[16 * y + x] = s[y * pitch + x];
    return;
  }
  if (hx && !hy) {
    for (int y = 0; y < 16; ++y) {
      const uint8_t* r = s + y * pitch;
      for (int x = 0; x < 16; ++x)
        dst[16 * y + x] = clamp_byte((six_tap(r[x - 2], r[x - 1], r[x], r[x + 1], r[x + 2], r[x + 3]) + 8) >> 4);
    }
    return;
  }
  if (!hx && hy) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        auto at = [&](int dy) { return static_cast<int32_t>(s[(y + dy) * pitch + x]); };
        dst[16 * y + x] = clamp_byte((six_tap(at(-2), at(-1), at(0), at(1), at(2), at(3)) + 8) >> 4);
      }
    return;
  }
  // Both axes are half-pixel. 21 rows (16 plus the 5 extra taps, starting two rows above) are
  // filtered horizontally into 16-bit values that are rounded but not clamped. These are then
  // filtered vertically and clamped.
  int16_t h[21][16];
  for (int yy = 0; yy < 21; ++yy) {
    const uint8_t* r = s + (yy - 2) * pitch;
    for (int x = 0; x < 16; ++x)
      h[yy][x] = static_cast<int16_t>((six_tap(r[x - 2], r[x - 1], r[x], r[x + 1], r[x + 2], r[x + 3]) + 8) >> 4);
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      dst[16 * y + x] = clamp_byte(
          (six_tap(h[y][x], h[y + 1][x], h[y + 2][x], h[y + 3][x], h[y + 4][x], h[y + 5][x]) + 8) >> 4);
}

// The bilinear weights sum to 16 for fractions 0 to 3; for example, fx = 1, fy = 2 gives 6, 2, 6,
// 2. A zero weight skips its read, so a zero fraction never touches the column to the right of or
// the row below the block.
void predict_8x8(const uint8_t* s, int32_t pitch, uint32_t fx, uint32_t fy, uint8_t* dst, int32_t dst_pitch) {
  const int32_t wa = static_cast<int32_t>((4 - fx) * (4 - fy)), wb = static_cast<int32_t>(fx * (4 - fy));
  const int32_t wc = static_cast<int32_t>((4 - fx) * fy), wd = static_cast<int32_t>(fx * fy);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = s + y * pitch + x;
      int32_t v = wa * p[0] + 8;
      if (wb) v += wb * p[1];
      if (wc) v += wc * p[pitch];
      if (wd) v += wd * p[pitch + 1];
      dst[y * dst_pitch + x] = static_cast<uint8_t>(v >> 4);
    }
}

// A word holds a 12-bit DC in bits 0-11 and a class 0-3 in bits 13-14. No filtering happens when
// both classes are 0. Nor does it happen when both are class 3 and their DCs, read as signed
// 12-bit values through the 0x800 flip, differ by at most 32. The unsigned wrap folds both signs
// of the difference into one comparison.
bool residual_edge_filtered(uint16_t a, uint16_t b) {
  if ((a | b) < 0x2000) return false;
  if ((a & b) > 0x5FFF && static_cast<uint32_t>((a ^ 0x800) - (b ^ 0x800) + 32) <= 64) return false;
  return true;
}

// A class-1 side moves only the sample next to the edge, by about d / 4. Classes 2 and 3 also move
// the outer sample, by about d / 8. A class-0 side stays unchanged. For example, d = 20 gives b =
// 5 and a = 3, drawing x1 and x2 together.
void filter_residual_line(int16_t* x0, int16_t* x1, int16_t* x2, int16_t* x3, uint16_t wa, uint16_t wb) {
  const int32_t ca = wa >> 13, cb = wb >> 13;
  const int16_t d = w16(*x2 - *x1);
  const int16_t a = static_cast<int16_t>(w16(d + 4) >> 3), b = static_cast<int16_t>(w16(d + 2) >> 2);
  if (ca >= 2) *x0 = w16(*x0 + a);
  if (ca + 1 >= 2) *x1 = w16(*x1 + b);
  if (cb + 1 >= 2) *x2 = w16(*x2 - b);
  if (cb >= 2) *x3 = w16(*x3 - a);
}

// Each of the eight columns contributes a three-level tree of rounded averages of its eight rows,
// so a flat block of 100 sums to 800.
uint32_t block_sum(const uint8_t* src, int32_t pitch) {
  auto avg = [](uint32_t a, uint32_t b) { return (a + b + 1) >> 1; };
  uint32_t sum = 0;
  for (int x = 0; x < 8; ++x) {
    auto p = [&](int k) { return static_cast<uint32_t>(src[k * pitch + x]); };
    sum += avg(avg(avg(p(0), p(1)), avg(p(2), p(3))), avg(avg(p(4), p(5)), avg(p(6), p(7))));
  }
  return sum;
}

// c is in half pixels and limit is twice the plane size. Odd positions need two whole pixels
// before and three after the 16-pixel block, hence lo 5 and span limit - 42. Even positions need
// only the block, so their span is limit - 32. Both bounds keep parity, since 5 and limit - 37 are
// odd. For example, limit 64 and c 61 give 27: pixels 13 to 28, with taps up to 31.
int32_t clamp_position(int32_t c, int32_t limit) {
  bool odd = (c & 1) != 0;
  if (odd && limit < 42) {
    // No room for the half-pixel taps in a 16-row plane: the decoder takes
    // the whole-pixel position below.
    c -= 1;
    odd = false;
  }
  const int32_t lo = odd ? 5 : 0;
  const int32_t span = limit - (odd ? 42 : 32);
  // The unsigned compare catches c below lo (it wraps to a huge value) and c above lo + span in
  // one test.
  if (static_cast<uint32_t>(c - lo) > static_cast<uint32_t>(span)) c = c < lo ? lo : lo + span;
  return c;
}

}  // namespace lumo::enc
