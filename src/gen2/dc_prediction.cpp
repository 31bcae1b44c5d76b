#include "gen2/block_decoding.h"

namespace lumo::gen2 {
namespace {

// Block index of grid position (x, y): chroma 2 x 2 in raster order, luma
// and alpha 4 x 4 in quarters, each quarter in raster order.
inline uint32_t block_index(bool chroma, uint32_t x, uint32_t y) {
  return chroma ? 2 * y + x : 8 * (y >> 1) + 4 * (x >> 1) + 2 * (y & 1) + (x & 1);
}

// The blocks are visited in raster order, which gives every block its left,
// upper and upper-left neighbours before it just as block order does. Row 0
// and column 0 of the grid hold the neighbours outside the macroblock. The
// grid size is a template argument so that the loops unroll and every
// position's neighbour tests fold away.
template <uint32_t Side>
void predict_grid(const int32_t* residual, const DcContext& ctx, int32_t base, int32_t lo,
                  int32_t hi, int32_t* dc) {
  constexpr bool kChroma = Side == 2;
  int32_t g[Side + 1][Side + 1];
  g[0][0] = ctx.above_left;
  for (uint32_t i = 0; i < Side; ++i) {
    g[0][i + 1] = ctx.above[i];
    g[i + 1][0] = ctx.left[i];
  }
  for (uint32_t y = 0; y < Side; ++y) {
    const bool has_t = y > 0 || ctx.has_above;
    for (uint32_t x = 0; x < Side; ++x) {
      const bool has_l = x > 0 || ctx.has_left;
      const int32_t l = g[y + 1][x], t = g[y][x + 1];
      int32_t pred;
      if (has_l && has_t) {
        const int32_t d = g[y][x];
        const int32_t mn = l < t ? (l < d ? l : d) : (t < d ? t : d);
        const int32_t mx = l > t ? (l > d ? l : d) : (t > d ? t : d);
        pred = clamp_i32(l + t - d, mn, mx);
      } else {
        pred = has_l ? l : has_t ? t : base;
      }
      const uint32_t k = block_index(kChroma, x, y);
      g[y + 1][x + 1] = clamp_i32(pred + residual[k], lo, hi);
      dc[k] = g[y + 1][x + 1];
    }
  }
}

}  // namespace

void predict_dc(const int32_t* residual, uint32_t plane, const DcContext& ctx, int32_t base,
                bool intra, int32_t* dc) {
  const int32_t lo = intra ? 0 : -1023;
  const int32_t hi = intra ? 2047 : 1023;
  if (is_chroma(plane)) {
    predict_grid<2>(residual, ctx, base, lo, hi, dc);
  } else {
    predict_grid<4>(residual, ctx, base, lo, hi, dc);
  }
}

}  // namespace lumo::gen2
