#include "gen2/block_decoding.h"

namespace lumo::gen2 {

void predict_dc(const int32_t* residual, uint32_t plane, const DcContext& ctx, int32_t base,
                bool intra, int32_t* dc) {
  const int32_t lo = intra ? 0 : -1023;
  const int32_t hi = intra ? 2047 : 1023;
  int32_t grid[4][4] = {};
  const uint32_t n = blocks_per_mb(plane);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t x = block_x(plane, k), y = block_y(plane, k);
    const bool has_l = x > 0 || ctx.has_left;
    const bool has_t = y > 0 || ctx.has_above;
    int32_t pred;
    if (has_l && has_t) {
      const int32_t l = x > 0 ? grid[y][x - 1] : ctx.left[y];
      const int32_t t = y > 0 ? grid[y - 1][x] : ctx.above[x];
      int32_t d;
      if (x > 0 && y > 0) {
        d = grid[y - 1][x - 1];
      } else if (y > 0) {
        d = ctx.left[y - 1];
      } else if (x > 0) {
        d = ctx.above[x - 1];
      } else {
        d = ctx.above_left;
      }
      const int32_t mn = l < t ? (l < d ? l : d) : (t < d ? t : d);
      const int32_t mx = l > t ? (l > d ? l : d) : (t > d ? t : d);
      pred = clamp_i32(l + t - d, mn, mx);
    } else if (has_l) {
      pred = x > 0 ? grid[y][x - 1] : ctx.left[y];
    } else if (has_t) {
      pred = y > 0 ? grid[y - 1][x] : ctx.above[x];
    } else {
      pred = base;
    }
    grid[y][x] = clamp_i32(pred + residual[k], lo, hi);
    dc[k] = grid[y][x];
  }
}

}  // namespace lumo::gen2
