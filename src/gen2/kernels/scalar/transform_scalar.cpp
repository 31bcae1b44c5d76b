// Reference inverse transform, residual store/add and block sums.
#include "gen2/kernels/kernel_variants.h"
#include "gen2/kernels/scalar/scalar_common.h"

namespace lumo::gen2::scalar {
namespace {

// One-dimensional transform; every named intermediate wraps to 16 bits before
// it is shifted, and each shifted term is taken from the unshifted value.
void transform_1d(const int16_t x[8], int16_t y[8]) {
  // Even half: a2 is x2 + x2/4 + x6/2 and a3 is x2/2 - (x6 + x6/4), both built from shifts.
  const int16_t a0 = w16(x[0] + x[4]);
  const int16_t a1 = w16(x[0] - x[4]);
  const int16_t a2 = w16(x[2] + (x[2] >> 2) + (x[6] >> 1));
  const int16_t a3 = w16((x[2] >> 1) - (x[6] + (x[6] >> 2)));
  const int16_t e0 = w16(a0 + a2);
  const int16_t e3 = w16(a0 - a2);
  const int16_t e1 = w16(a1 + a3);
  const int16_t e2 = w16(a1 - a3);

  // Odd half: multipliers are built from shift sums, for example r + r/4 - r/16 = 1.1875 r in t.
  const int16_t d35 = w16(x[3] - x[5]);
  const int16_t s35 = w16(x[3] + x[5]);
  const int16_t o = w16(x[7] + d35);
  const int16_t r = w16(x[1] + s35);
  const int16_t e = w16(x[1] - s35);
  const int16_t b = w16(d35 - x[7]);
  const int16_t t = w16((o >> 2) + r + (r >> 2) - (r >> 4));
  const int16_t s = w16((r >> 2) - w16(o + (o >> 2) - (o >> 4)));
  const int16_t v = w16(e + w16(b - (b >> 2) - (b >> 4)));
  const int16_t w = w16(w16(e - (e >> 2) - (e >> 4)) - b);

  // Butterflies: each output pair is an even term plus and minus an odd term.
  y[0] = w16(e0 + t);
  y[7] = w16(e0 - t);
  y[1] = w16(e1 + v);
  y[6] = w16(e1 - v);
  y[2] = w16(e2 + w);
  y[5] = w16(e2 - w);
  y[3] = w16(e3 + s);
  y[4] = w16(e3 - s);
}

}  // namespace

// The first pass transforms the stored columns, the second transforms each row of p and writes it
// transposed, and >> 6 descales. Example: coeffs[0] = 64 with the rest 0 makes every p entry in
// column 0 equal 64, then every q value 64, so every residual is 1, which matches the DC kernel's
// 64 >> 6.
void inverse_transform_8x8(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  int16_t p[8][8];  // p[i][j]: output i of the transform of stored column j
  for (int j = 0; j < 8; ++j) {
    int16_t col[8], res[8];
    for (int i = 0; i < 8; ++i) col[i] = coeffs[8 * i + j];
    transform_1d(col, res);
    for (int i = 0; i < 8; ++i) p[i][j] = res[i];
  }
  for (int k = 0; k < 8; ++k) {
    int16_t q[8];
    transform_1d(p[k], q);
    // Output row r, column c is q[c][r]: row k of the second pass is column k.
    for (int r = 0; r < 8; ++r)
      offset_bytes(out, intptr_t{r} * out_pitch)[k] = static_cast<int16_t>(q[r] >> 6);
  }
}

void inverse_transform_8x8_low(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  // The zero-filled copy keeps only the top-left 4x4, so the result matches the full transform
  // only when every other coefficient is zero.
  int16_t low[64] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) low[8 * i + j] = coeffs[8 * i + j];
  inverse_transform_8x8(out, out_pitch, low);
}

void inverse_transform_8x8_dc(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  // Broadcasts a single value, so the result equals the full transform only when every other
  // coefficient is zero.
  const int16_t v = static_cast<int16_t>(coeffs[0] >> 6);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) offset_bytes(out, intptr_t{r} * out_pitch)[c] = v;
}

void inverse_transform_8x8_pair(int16_t* out, int32_t out_pitch, const int16_t* left,
                                const int16_t* right) {
  inverse_transform_8x8(out, out_pitch, left);
  // Offsetting by 8 int16, which is 16 bytes, places the right block in columns 8-15 with the same
  // pitch.
  inverse_transform_8x8(out + 8, out_pitch, right);
}
void inverse_transform_8x8_pair_low(int16_t* out, int32_t out_pitch, const int16_t* left,
                                    const int16_t* right) {
  inverse_transform_8x8_low(out, out_pitch, left);
  inverse_transform_8x8_low(out + 8, out_pitch, right);
}

void store_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual) {
  // The residual is packed 16 values per row, with no pitch argument.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c) dst[intptr_t{r} * dst_pitch + c] = clamp_u8(residual[16 * r + c]);
}

void add_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual,
                       int32_t residual_pitch, const uint8_t* prediction) {
  // Residual rows follow residual_pitch in bytes while prediction rows are fixed at 16 bytes; each
  // sum is wrapped to 16 bits before the clamp.
  for (int r = 0; r < 8; ++r) {
    const int16_t* res = offset_bytes(residual, intptr_t{r} * residual_pitch);
    for (int c = 0; c < 16; ++c)
      dst[intptr_t{r} * dst_pitch + c] = clamp_u8(w16(prediction[16 * r + c] + res[c]));
  }
}

namespace {
// Average that rounds halves up.
constexpr int avg(int a, int b) { return (a + b + 1) >> 1; }

// For each column, a three-level tree of rounded pairwise averages reduces the eight rows to one
// value in 0..255, and the eight column values add to 0..2040. Example: a column of 0, 1, 0, 1,
// ... gives 1 at every level, not 0.5.
uint32_t sum_8x8(const uint8_t* src, int32_t pitch) {
  uint32_t sum = 0;
  for (int x = 0; x < 8; ++x) {
    int p[8];
    for (int k = 0; k < 8; ++k) p[k] = src[intptr_t{k} * pitch + x];
    sum += static_cast<uint32_t>(
        avg(avg(avg(p[0], p[1]), avg(p[2], p[3])), avg(avg(p[4], p[5]), avg(p[6], p[7]))));
  }
  return sum;
}
}  // namespace

void block_sum_8x8(uint32_t* out, const uint8_t* src, int32_t src_pitch) {
  out[0] = sum_8x8(src, src_pitch);
}
void block_sums_16x8(uint32_t* out, const uint8_t* src, int32_t src_pitch) {
  // Block b starts at column 8b, and the results are stored left to right.
  for (int b = 0; b < 2; ++b) out[b] = sum_8x8(src + 8 * b, src_pitch);
}
void block_sums_32x8(uint32_t* out, const uint8_t* src, int32_t src_pitch) {
  for (int b = 0; b < 4; ++b) out[b] = sum_8x8(src + 8 * b, src_pitch);
}

}  // namespace lumo::gen2::scalar
