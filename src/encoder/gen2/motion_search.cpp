// Motion search, predictions and the coding of vectors.
#include "encoder/gen2/video_encoder_impl.h"

#include <algorithm>
#include <cmath>

namespace lumo::enc::gen2 {

// Sum of the absolute Hadamard coefficients of an 8 x 8 difference, scaled
// to about the sum of absolute differences. It follows the bits a residual
// costs after the transform better than the plain sum does.
static uint32_t hadamard_8x8(const uint8_t* a, int32_t a_pitch, const uint8_t* b, int32_t b_pitch) {
  // Takes the pixel differences, applies three butterfly stages along each row, then along each
  // column. The absolute values are summed, then divided by 4 with rounding.
  int32_t d[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) d[8 * y + x] = a[y * a_pitch + x] - b[y * b_pitch + x];
  auto butterflies = [&](int start, int stride) {
    for (int half = 4; half >= 1; half >>= 1)
      for (int i = 0; i < 8; ++i) {
        // Each stage pairs index i with i + half for i where that bit is clear, so every element
        // is touched once per stage.
        if (i & half) continue;
        int32_t& u = d[start + i * stride];
        int32_t& v = d[start + (i + half) * stride];
        const int32_t s = u + v;
        v = u - v;
        u = s;
      }
  };
  for (int r = 0; r < 8; ++r) butterflies(8 * r, 1);
  for (int c = 0; c < 8; ++c) butterflies(c, 8);
  uint32_t sum = 0;
  for (int32_t v : d) sum += static_cast<uint32_t>(std::abs(v));
  return (sum + 2) >> 2;
}

// Positions are in half pixels: twice the macroblock corner, plus 32 half pixels for right or
// lower quarters, plus the vector, clamped by clamp_coordinate. For example, quarter 3 at m.x 64
// with x vector 3 gives 128 + 32 + 3 = 163.
void VideoEncoder::Impl::quarter_position(const Mb& m, const int32_t* v, int k, int32_t* x,
                                          int32_t* y) const {
  *x = lumo::gen2::clamp_coordinate(static_cast<int32_t>(2 * m.x + 32 * (k & 1)) + v[2 * k],
                                    static_cast<int32_t>(2 * dw), true);
  *y = lumo::gen2::clamp_coordinate(static_cast<int32_t>(2 * m.y + 32 * (k >> 1)) + v[2 * k + 1],
                                    static_cast<int32_t>(2 * dh16), true);
}

void VideoEncoder::Impl::predict_plane(const Mb& m, const int32_t* v, int p, uint8_t* out) const {
  const Plane& r = ref[p];
  const int n = mb_size(p);
  for (int k = 0; k < 4; ++k) {
    int32_t x, y;
    quarter_position(m, v, k, &x, &y);
    if (luma_like(p)) {
      // Luma-like planes take a 16 x 16 quarter, chroma an 8 x 8 block, written at the quarter's
      // offset in the output.
      lumo::gen2::predict_quarter(r.px.data(), static_cast<int32_t>(r.w), x, y,
                                  out + 16 * (k >> 1) * n + 16 * (k & 1), n);
    } else {
      lumo::gen2::predict_chroma_block(r.px.data(), static_cast<int32_t>(r.w), x, y,
                                       out + 8 * (k >> 1) * n + 8 * (k & 1), n);
    }
  }
}

// Rows of the macroblock that reach the picture (the rest are never shown).
uint32_t VideoEncoder::Impl::visible_rows(const Mb& m, int p) const {
  // For example, dh16 48 and m.y 32 give 16 luma rows and 8 chroma rows.
  const uint32_t rows = std::min<uint32_t>(32, dh16 - m.y);
  return luma_like(p) ? rows : rows / 2;
}

double VideoEncoder::Impl::ssd(const Mb& m, int p, const uint8_t* px) const {
  const int n = mb_size(p);
  const uint32_t div = luma_like(p) ? 1 : 2;
  const uint32_t rows = visible_rows(m, p);
  double sum = 0;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* sr = src[p].at(m.x / div, m.y / div + y);
    for (int x = 0; x < n; ++x) {
      const int d = sr[x] - px[y * n + x];
      sum += d * d;
    }
  }
  return sum;
}

// Luma only, whole pixels, 32 columns over the given rows. The caller keeps the reference window
// in range.
uint32_t VideoEncoder::Impl::sad_full(const Mb& m, int32_t px, int32_t py, uint32_t rows) const {
  uint32_t sum = 0;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* a = src[0].at(m.x, m.y + y);
    const uint8_t* b = ref[0].at(static_cast<uint32_t>(px), static_cast<uint32_t>(py) + y);
    for (int x = 0; x < 32; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
  }
  return sum;
}

// Builds the real prediction, with sub-pixel filtering, and sums Hadamard costs over the visible 8
// x 8 blocks.
uint32_t VideoEncoder::Impl::sad_exact(const Mb& m, const int32_t* v) const {
  uint8_t pred[1024];
  predict_plane(m, v, 0, pred);
  const uint32_t rows = visible_rows(m, 0);
  uint32_t sum = 0;
  for (uint32_t y = 0; y < rows; y += 8)
    for (uint32_t x = 0; x < 32; x += 8)
      sum += hadamard_8x8(src[0].at(m.x + x, m.y + y), static_cast<int32_t>(src[0].w),
                          pred + 32 * y + x, 32);
  return sum;
}

void VideoEncoder::Impl::search(const Mb& m, const int32_t pred[2], int32_t out[2]) const {
  const uint32_t rows = visible_rows(m, 0);
  // Integer offsets that would take the 32-wide block outside the reference get a cost of 1e30 and
  // are never chosen.
  const int32_t max_x = static_cast<int32_t>(dw) - 32, max_y = static_cast<int32_t>(dh16 - rows);
  auto cost_full = [&](int32_t dx, int32_t dy) -> double {
    const int32_t px = static_cast<int32_t>(m.x) + dx, py = static_cast<int32_t>(m.y) + dy;
    if (px < 0 || py < 0 || px > max_x || py > max_y) return 1e30;
    // dx and dy are whole pixels, so they are doubled to compare with the half-pixel predictor.
    return sad_full(m, px, py, rows) + lambda_sad * (signed_golomb_bits(2 * dx - pred[0]) +
                                                     signed_golomb_bits(2 * dy - pred[1]));
  };
  int32_t bx = 0, by = 0;
  double best = cost_full(0, 0);
  auto consider = [&](int32_t dx, int32_t dy) {
    const double c = cost_full(dx, dy);
    if (c < best) {
      best = c;
      bx = dx;
      by = dy;
    }
  };
  // Starting candidates are the predictor, the previous picture's vector at this position, the
  // left neighbour's quarter 1 and the upper neighbour's quarter 2. All are halved to whole
  // pixels, truncating toward zero.
  consider(pred[0] / 2, pred[1] / 2);
  const size_t at = (static_cast<size_t>(m.r) * mbw + m.c) * 8;
  consider(prev_mv[at] / 2, prev_mv[at + 1] / 2);
  if (m.c > 0) consider(mv[at - 8 + 2] / 2, mv[at - 8 + 3] / 2);
  if (m.r > 0) consider(mv[at - 8 * mbw + 4] / 2, mv[at - 8 * mbw + 5] / 2);
  // At each step size, the eight points around the best are tried, recentring up to three times.
  // The search moves to the next step as soon as the centre stays put.
  for (int32_t step : {16, 8, 4, 2, 1}) {
    for (int iter = 0; iter < 3; ++iter) {
      const int32_t cx = bx, cy = by;
      for (int32_t dy = -step; dy <= step; dy += step)
        for (int32_t dx = -step; dx <= step; dx += step)
          if (dx || dy) consider(cx + dx, cy + dy);
      if (cx == bx && cy == by) break;
    }
  }
  // Half-pixel refinement with the decoder's six-tap filter.
  int32_t v[8];
  // exact gives all four quarters the same half-pixel vector and charges the bits of its delta
  // from the predictor.
  auto exact = [&](int32_t hx, int32_t hy) -> double {
    for (int k = 0; k < 4; ++k) {
      v[2 * k] = hx;
      v[2 * k + 1] = hy;
    }
    return sad_exact(m, v) +
           lambda_sad * (signed_golomb_bits(hx - pred[0]) + signed_golomb_bits(hy - pred[1]));
  };
  int32_t hx = 2 * bx, hy = 2 * by;
  double hbest = exact(hx, hy);
  const int32_t cx = hx, cy = hy;
  // A picture of one macroblock half has no room for the vertical filter.
  const int32_t ry = dh16 >= 32 ? 1 : 0;
  for (int32_t dy = -ry; dy <= ry; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if (!dx && !dy) continue;
      const double c = exact(cx + dx, cy + dy);
      if (c < hbest) {
        hbest = c;
        hx = cx + dx;
        hy = cy + dy;
      }
    }
  out[0] = hx;
  out[1] = hy;
}

// Quarter vectors refined around the macroblock's vector; false when no
// quarter moved.
bool VideoEncoder::Impl::refine_quarters(const Mb& m, const int32_t v[2], int32_t out[8]) const {
  bool moved = false;
  const uint32_t rows = visible_rows(m, 0);
  const Plane& r = ref[0];
  for (int k = 0; k < 4; ++k) {
    const uint32_t qx = m.x + 16 * (k & 1), qy = m.y + 16 * (k >> 1);
    out[2 * k] = v[0];
    out[2 * k + 1] = v[1];
    // For example, with 16 visible rows, quarters 2 and 3 keep v.
    if (16u * (k >> 1) >= rows) continue;  // a quarter below the picture
    auto cost = [&](int32_t hx, int32_t hy) -> double {
      const int32_t x = lumo::gen2::clamp_coordinate(static_cast<int32_t>(2 * qx) + hx,
                                                     static_cast<int32_t>(2 * dw), true);
      const int32_t y = lumo::gen2::clamp_coordinate(static_cast<int32_t>(2 * qy) + hy,
                                                     static_cast<int32_t>(2 * dh16), true);
      uint8_t pred[256];
      lumo::gen2::predict_quarter(r.px.data(), static_cast<int32_t>(r.w), x, y, pred, 16);
      uint32_t sad = 0;
      for (uint32_t yy = 0; yy < 16; yy += 8)
        for (uint32_t xx = 0; xx < 16; xx += 8)
          sad += hadamard_8x8(src[0].at(qx + xx, qy + yy), static_cast<int32_t>(src[0].w),
                              pred + 16 * yy + xx, 16);
      return sad + lambda_sad * (signed_golomb_bits(hx - v[0]) + signed_golomb_bits(hy - v[1]));
    };
    int32_t bx = v[0], by = v[1];
    double best = cost(bx, by);
    const int32_t ry = dh16 >= 32 ? 1 : 0;
    for (int32_t step : {4, 2, 1}) {
      const int32_t cx = bx, cy = by;
      for (int32_t dy = -step * ry; dy <= step * ry; dy += step)
        for (int32_t dx = -step; dx <= step; dx += step) {
          if (!dx && !dy) continue;
          const double c = cost(cx + dx, cy + dy);
          if (c < best) {
            best = c;
            bx = cx + dx;
            by = cy + dy;
          }
        }
    }
    out[2 * k] = bx;
    out[2 * k + 1] = by;
    moved |= bx != v[0] || by != v[1];
  }
  return moved;
}

// The decoder's view of the macroblock's position and mode, for its vector
// predictions.
uint32_t VideoEncoder::Impl::vector_flags(const Mb& m) const {
  // Integer mode sets its own flag, and the slice-top and left-edge flags mark neighbours the
  // prediction must not read.
  uint32_t flags = fm ? 0u : uint32_t{lumo::gen2::MB_INTEGER_MODE};
  if (m.first_row) flags |= lumo::gen2::MB_SLICE_TOP;
  if (m.first_col) flags |= lumo::gen2::MB_LEFT_EDGE;
  return flags;
}

lumo::gen2::VectorNeighbours VideoEncoder::Impl::vector_neighbours(const Mb& m) const {
  // Left, above and above-left vectors, each null when that neighbour lies outside the row or
  // column.
  return {m.first_col ? nullptr : mv_at(m.c - 1, m.r), m.first_row ? nullptr : mv_at(m.c, m.r - 1),
          m.first_row || m.first_col ? nullptr : mv_at(m.c - 1, m.r - 1)};
}

void VideoEncoder::Impl::one_vector_predictor(const Mb& m, int32_t p[2]) const {
  const lumo::gen2::VectorNeighbours n = vector_neighbours(m);
  for (int i = 0; i < 2; ++i) p[i] = lumo::gen2::predict_one_vector(vector_flags(m), n, i);
}

// Four-vector rule with zero deltas: the vectors an intra macroblock gets.
void VideoEncoder::Impl::intra_fill_vectors(const Mb& m, int32_t out[8]) const {
  lumo::gen2::fill_intra_vectors(vector_flags(m), vector_neighbours(m), out);
}

// One vector for all four quarters, as floating-mode deltas from the
// quarter-by-quarter prediction.
void VideoEncoder::Impl::write_float_vectors(BitRecorder& s, const Mb& m, const int32_t* v) {
  for (int i = 0; i < 2; ++i) {
    int32_t d[4];
    // For the first macroblock, a base of 16 * b is taken from the rounded mean of the four
    // quarters, clamped to ±31. Each quarter is sent as a delta from that base.
    if (m.first_row && m.first_col) {
      const double mean = (v[i] + v[2 + i] + v[4 + i] + v[6 + i]) / 4.0;
      int32_t b = std::clamp(static_cast<int32_t>(std::lround(mean / 16.0)), -31, 31);
      for (int k = 0; k < 4; ++k) d[k] = v[2 * k + i] - 16 * b;
      put_float_vector_component(s, d, true, b);
      continue;
    }
    // Other macroblocks predict each quarter from a median of neighbour quarters and quarters
    // already known; the bottom-right uses tl, tr and bl.
    const int32_t tl = v[0 + i], tr = v[2 + i], bl = v[4 + i], br = v[6 + i];
    int32_t ptl, ptr, pbl;
    if (m.first_row) {
      const int32_t* l = mv_at(m.c - 1, m.r);
      ptl = median3(l[0 + i], l[2 + i], l[6 + i]);
      pbl = median3(tl, l[2 + i], l[6 + i]);
      ptr = median3(tl, bl, l[2 + i]);
    } else if (m.first_col) {
      const int32_t* a = mv_at(m.c, m.r - 1);
      ptl = median3(a[0 + i], a[4 + i], a[6 + i]);
      ptr = median3(tl, a[4 + i], a[6 + i]);
      pbl = median3(tl, tr, a[4 + i]);
    } else {
      const int32_t* l = mv_at(m.c - 1, m.r);
      const int32_t* a = mv_at(m.c, m.r - 1);
      const int32_t* al = mv_at(m.c - 1, m.r - 1);
      ptl = median3(l[2 + i], a[4 + i], al[6 + i]);
      ptr = median3(tl, a[4 + i], a[6 + i]);
      pbl = median3(tl, tr, a[4 + i]);
    }
    d[0] = tl - ptl;
    d[1] = tr - ptr;
    d[2] = bl - pbl;
    d[3] = br - median3(tl, tr, bl);
    put_float_vector_component(s, d, false, 0);
  }
}

// Four vectors: x deltas of the four quarters, then y deltas.
void VideoEncoder::Impl::write_four_vectors(BitRecorder& s, const Mb& m, const int32_t* v) {
  // A 0 bit marks four vectors; write_vector's 1 bit marks one.
  s.put_bit(0);
  for (int i = 0; i < 2; ++i) {
    const int32_t tl = v[0 + i], tr = v[2 + i], bl = v[4 + i], br = v[6 + i];
    int32_t d[4];
    // With no neighbours, tl is sent raw and tr and bl relative to it.
    if (m.first_row && m.first_col) {
      d[0] = tl;
      d[1] = tr - tl;
      d[2] = bl - tl;
    } else if (m.first_row) {
      const int32_t* l = mv_at(m.c - 1, m.r);
      d[0] = tl - median3(l[0 + i], l[2 + i], l[6 + i]);
      d[2] = bl - median3(tl, l[2 + i], l[6 + i]);
      d[1] = tr - median3(tl, bl, l[2 + i]);
    } else if (m.first_col) {
      const int32_t* a = mv_at(m.c, m.r - 1);
      d[0] = tl - median3(a[0 + i], a[4 + i], a[6 + i]);
      d[1] = tr - median3(tl, a[4 + i], a[6 + i]);
      d[2] = bl - median3(tl, tr, a[4 + i]);
    } else {
      const int32_t* l = mv_at(m.c - 1, m.r);
      const int32_t* a = mv_at(m.c, m.r - 1);
      const int32_t* al = mv_at(m.c - 1, m.r - 1);
      d[0] = tl - median3(l[2 + i], a[4 + i], al[6 + i]);
      d[1] = tr - median3(tl, a[4 + i], a[6 + i]);
      d[2] = bl - median3(tl, l[2 + i], l[6 + i]);
    }
    d[3] = br - median3(tl, tr, bl);
    // Deltas go out in quarter order tl, tr, bl, br for each component.
    for (int k = 0; k < 4; ++k) put_signed_golomb(s, d[k]);
  }
}

// Both deltas are in half pixels from the one-vector predictor.
void VideoEncoder::Impl::write_vector(BitRecorder& s, const int32_t v[2], const int32_t p[2]) {
  s.put_bit(1);  // one vector for the whole macroblock
  put_signed_golomb(s, v[0] - p[0]);
  put_signed_golomb(s, v[1] - p[1]);
}

}  // namespace lumo::enc::gen2
