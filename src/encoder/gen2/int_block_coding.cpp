// Integer-mode block coding: quantisation, DC residuals, patterns, coefficient
// runs and the exact reconstruction of residual planes.
#include "encoder/gen2/video_encoder_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo::enc::gen2 {

// Rebuilds raster-order coefficients from levels held in scan order. DC becomes (dc + 4) * 8, and
// each AC becomes level * table * 2^qshift / 128, rounded. For example, dc 12 gives 128, and level
// 3 with table entry 40 and qshift 1 gives (240 + 64) >> 7 = 2.
void VideoEncoder::Impl::dequantize(const BlockCode& b, const uint16_t* table, int qshift,
                                    int16_t coeffs[64]) {
  std::memset(coeffs, 0, 64 * sizeof(int16_t));
  coeffs[0] = static_cast<int16_t>((b.dc + 4) * 8);
  for (int pos = 1; pos < 64; ++pos) {
    if (!b.level[pos]) continue;
    const int idx = lumo::gen2::kIntScan[pos];
    const int32_t v = ((static_cast<int32_t>(b.level[pos]) * table[idx]) * (1 << qshift) + 64) >> 7;
    coeffs[idx] = static_cast<int16_t>(v);
  }
}

// Bits of a block's AC data with the cheaper of the two run tables.
uint32_t block_ac_bits(const int16_t* lev) {
  // Each counter only measures bits; nothing is emitted.
  BitCounter t0, t1;
  write_ac_block(t0, lev, 0);
  write_ac_block(t1, lev, 1);
  return static_cast<uint32_t>(std::min(t0.bit_count(), t1.bit_count()));
}

// Lowers levels by one, or drops them, from the last coefficient back, when
// the bits saved (counted with the real run and magnitude codes) are worth
// more than the error added. `mag` is each coefficient's magnitude in steps,
// `weight` the squared step in pixel-error units.
void trim_levels(const double* mag, const double* weight, double lambda, int16_t* level) {
  // bits always holds the cost of the levels as they currently stand. It is updated after each
  // position, so later positions are compared against the trimmed block.
  uint32_t bits = block_ac_bits(level);
  for (int pos = 63; pos >= 1; --pos) {
    const int l = std::abs(level[pos]);
    if (!l) continue;
    const int16_t sign = level[pos] < 0 ? -1 : 1;
    auto err = [&](int v) { return (mag[pos] - v) * (mag[pos] - v) * weight[pos]; };
    // The cost is the squared error in pixel units plus lambda times the AC bits; the current
    // level is the baseline to beat.
    double best = err(l) + lambda * bits;
    int best_l = l;
    uint32_t best_bits = bits;
    for (int v : {l - 1, 0}) {
      // Zero is tried only for levels 1 and 2. A level of 3 or more may only drop by one. For
      // level 1 the list is {0, 0}.
      if (v < 0 || (v == 0 && l > 2)) continue;
      level[pos] = static_cast<int16_t>(sign * v);
      const uint32_t b = block_ac_bits(level);
      const double j = err(v) + lambda * b;
      if (j < best) {
        best = j;
        best_l = v;
        best_bits = b;
      }
      // Stops after zero, so level 1 does not test zero twice.
      if (v == 0) break;
    }
    // Restores the winning level, because the trial loop left level[pos] at the last value it
    // tried.
    level[pos] = static_cast<int16_t>(sign * best_l);
    bits = best_bits;
  }
}

// AC levels of one block; drops the block's AC when it does not pay.
void VideoEncoder::Impl::quantize_ac(const double c[64], const uint16_t* table, int qshift,
                                     double rounding, BlockCode* b) const {
  double mag[64] = {}, weight[64] = {};
  double zero_err = 0;
  for (int pos = 1; pos < 64; ++pos) {
    const int idx = lumo::gen2::kIntScan[pos];
    // This step matches dequantize's scale (table * 2^qshift / 128), so mag is the exact level
    // that would reproduce the coefficient.
    const double step = table[idx] * static_cast<double>(1 << qshift) / 128.0;
    mag[pos] = std::fabs(c[idx]) / step;
    weight[pos] = step * step / 64.0;
    // A rounding offset below 0.5 biases levels downward (0.38 for intra, 0.3 for inter). The cast
    // truncates because mag is never negative.
    int l = static_cast<int>(mag[pos] + rounding);
    l = std::min(l, 1025);
    b->level[pos] = static_cast<int16_t>(c[idx] < 0 ? -l : l);
    // zero_err accumulates the error the block would have with all AC dropped. It is the baseline
    // for the final keep-or-drop test.
    zero_err += mag[pos] * mag[pos] * weight[pos];
  }
  trim_levels(mag, weight, lambda, b->level);
  b->count = 0;
  b->last = 0;
  double err = 0;
  for (int pos = 1; pos < 64; ++pos) {
    const int l = std::abs(b->level[pos]);
    err += (mag[pos] - l) * (mag[pos] - l) * weight[pos];
    if (l) {
      ++b->count;
      b->last = static_cast<uint32_t>(pos);
    }
  }
  // A coded block also costs its pattern bit and the end code.
  if (b->count && zero_err - err < lambda * (block_ac_bits(b->level) + 3)) {
    std::memset(b->level, 0, sizeof b->level);
    b->count = 0;
    b->last = 0;
  }
}

// Chooses DC residual magnitudes for target DCs in block order; returns
// whether any is non-zero. `dc` receives the decoded DCs.
void VideoEncoder::Impl::write_dc(BitRecorder& s, int p, int qv, const int32_t* target,
                                  const DcContext* ctx, bool intra, int32_t* dc, uint32_t* mags,
                                  int32_t* signs, bool write) {
  const int n = blocks_of(p), g = grid_of(p);
  // The DC step is looked up with the quantizer raised to at least 8.
  const int64_t step = lumo::gen2::kIntDcStep[std::max(qv, 8)];
  // Intra DCs are absolute (0..2047); inter DCs are residual DCs (-1023..1023).
  const int32_t lo = intra ? 0 : -1023, hi = intra ? 2047 : 1023;
  // Blocks are predicted in index order from the DCs already placed in grid. Each decoded value
  // must be stored before the next block's prediction.
  int32_t grid[16];
  bool any = false;
  for (int k = 0; k < n; ++k) {
    int x, y;
    block_xy(p, k, &x, &y);
    const int32_t pred = predict_dc(grid, g, x, y, ctx, intra);
    const int32_t want = target[k] - pred;
    uint32_t m =
        static_cast<uint32_t>(std::llround(std::fabs(static_cast<double>(want)) * 1024.0 / step));
    m = std::min<uint32_t>(m, 513);
    // The nearest reachable value, looking one step either side.
    int32_t best_val = 0;
    uint32_t best_m = 0;
    int32_t best_err = INT32_MAX;
    // Neighbouring magnitudes are checked because of rounding and the clamp to lo..hi. The upper
    // bound stays at 513.
    for (uint32_t mm = m > 0 ? m - 1 : 0; mm <= std::min<uint32_t>(m + 1, 513); ++mm) {
      const int32_t r = static_cast<int32_t>((step * mm + 512) >> 10);
      const int32_t v = std::clamp(pred + (want < 0 ? -r : r), lo, hi);
      const int32_t err = std::abs(v - target[k]);
      if (err < best_err) {
        best_err = err;
        best_val = v;
        best_m = mm;
      }
    }
    grid[y * g + x] = best_val;
    dc[k] = best_val;
    mags[k] = best_m;
    // The sign comes from want even when the chosen magnitude is 0. It is only written for
    // non-zero magnitudes.
    signs[k] = want < 0;
    any |= best_m != 0;
  }
  // With write false, only dc, mags and signs are produced.
  if (!write) return;
  if (!any) {
    // A single 0 bit stands for all magnitudes being zero; no magnitudes or signs follow.
    s.put_bit(0);
    // All residuals 0: the DCs are the bare predictions.
    for (int k = 0; k < n; ++k) {
      int x, y;
      block_xy(p, k, &x, &y);
      const int32_t v = std::clamp(predict_dc(grid, g, x, y, ctx, intra), lo, hi);
      grid[y * g + x] = v;
      dc[k] = v;
    }
    return;
  }
  // A 1 bit, then every magnitude in block order, each non-zero one followed by its sign bit.
  s.put_bit(1);
  for (int k = 0; k < n; ++k) {
    put_dc_magnitude(s, mags[k]);
    if (mags[k]) s.put_bit(static_cast<uint32_t>(signs[k]));
  }
}

// Codes one plane of an intra macroblock into `cand`; returns its SSD.
double VideoEncoder::Impl::code_intra_plane(const Mb& m, int p, int qv, const DcContext& dctx,
                                            Candidate* cand) {
  const int n = blocks_of(p), sz = mb_size(p);
  // Chroma planes sit at half resolution, so macroblock coordinates are halved for them.
  const uint32_t div = luma_like(p) ? 1 : 2;
  // The low two bits of the quantizer choose the dequant table, and the rest give the shift. For
  // example, qv 13 uses table 1 with shift 3.
  const uint16_t* table = luma_like(p) ? lumo::gen2::kIntraLumaDequant[qv & 3]
                                       : lumo::gen2::kIntraChromaDequant[qv & 3];
  BlockCode blocks[16];
  int32_t target[16];
  for (int k = 0; k < n; ++k) {
    int bx, by;
    block_xy(p, k, &bx, &by);
    int16_t pix[64];
    for (int y = 0; y < 8; ++y) {
      const uint8_t* row = src[p].at(m.x / div + 8 * bx, m.y / div + 8 * by + y);
      for (int x = 0; x < 8; ++x) pix[8 * y + x] = row[x];
    }
    double c[64];
    forward_transform(pix, c);
    // The target DC is the transform DC divided by 8 and rounded, clamped to the intra range.
    target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] / 8.0)), 0, 2047);
    quantize_ac(c, table, qv >> 2, 0.38, &blocks[k]);
  }
  BitRecorder& s = cand->bits;
  uint32_t low = 0;
  // Bit k of low marks block k as having coded AC.
  for (int k = 0; k < n; ++k)
    if (blocks[k].count) low |= 1u << k;
  // Picks run table 0 unless table 1 is strictly cheaper over all of the plane's blocks.
  const bool first = ac_bits(blocks, n, 0) <= ac_bits(blocks, n, 1);
  bool table_first = first;
  if (luma_like(p)) {
    write_luma_pattern(s, &cand->state.pattern[p], low, first);
  } else {
    // The chroma pattern writer returns the table actually signalled, which the AC below must use.
    // Luma keeps the measured choice.
    table_first = write_chroma_pattern(s, &cand->state.pattern[p], low, first);
  }
  uint32_t mags[16];
  int32_t signs[16];
  // The decoded DCs land in cand->dc[p]; commit later copies them into the DC context.
  write_dc(s, p, qv, target, &dctx, true, cand->dc[p], mags, signs, true);
  // Reconstruction uses the decoded DC, not the target.
  for (int k = 0; k < n; ++k) blocks[k].dc = cand->dc[p][k];
  for (int k = 0; k < n; ++k)
    if (blocks[k].count) write_ac_block(s, blocks[k].level, table_first ? 0 : 1);
  // Approximate reconstruction (flat blocks are smoothed by the decoder).
  for (int k = 0; k < n; ++k) {
    int bx, by;
    block_xy(p, k, &bx, &by);
    int16_t coeffs[64], res[64];
    dequantize(blocks[k], table, qv >> 2, coeffs);
    lumo::gen2::inverse_transform_8x8(res, 8 * sizeof(int16_t), coeffs);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        cand->px[p][(8 * by + y) * sz + 8 * bx + x] =
            static_cast<uint8_t>(std::clamp<int>(res[8 * y + x], 0, 255));
  }
  // Distortion is measured against the source over the visible rows only.
  return ssd(m, p, cand->px[p]);
}

// Residual of one plane over `pred`; writes pattern, DCs and AC into
// `s` and the exact reconstruction into `out`. Returns the SSD.
double VideoEncoder::Impl::code_residual_plane(BitRecorder& s, const Mb& m, int p, int qv,
                                               const uint8_t* pred, uint32_t* pattern, uint8_t* out,
                                               int32_t* dc_out) {
  const int n = blocks_of(p), sz = mb_size(p), g = grid_of(p);
  const uint32_t div = luma_like(p) ? 1 : 2;
  // Inter residuals use one dequant family for every plane.
  const uint16_t* table = lumo::gen2::kInterDequant[qv & 3];
  BlockCode blocks[16];
  int32_t target[16];
  for (int k = 0; k < n; ++k) {
    int bx, by;
    block_xy(p, k, &bx, &by);
    int16_t res[64];
    for (int y = 0; y < 8; ++y) {
      const uint8_t* row = src[p].at(m.x / div + 8 * bx, m.y / div + 8 * by + y);
      const uint8_t* pr = pred + (8 * by + y) * sz + 8 * bx;
      for (int x = 0; x < 8; ++x) res[8 * y + x] = static_cast<int16_t>(row[x] - pr[x]);
    }
    double c[64];
    forward_transform(res, c);
    target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] / 8.0)), -1023, 1023);
    quantize_ac(c, table, qv >> 2, 0.3, &blocks[k]);
  }
  uint32_t low = 0;
  for (int k = 0; k < n; ++k)
    if (blocks[k].count) low |= 1u << k;
  const bool first = ac_bits(blocks, n, 0) <= ac_bits(blocks, n, 1);
  bool table_first = first;
  if (luma_like(p)) {
    write_luma_pattern(s, pattern, low, first);
  } else {
    table_first = write_chroma_pattern(s, pattern, low, first);
  }
  uint32_t mags[16];
  int32_t signs[16];
  write_dc(s, p, qv, target, nullptr, false, dc_out, mags, signs, true);
  for (int k = 0; k < n; ++k) blocks[k].dc = dc_out[k];
  for (int k = 0; k < n; ++k)
    if (blocks[k].count) write_ac_block(s, blocks[k].level, table_first ? 0 : 1);
  // Exact reconstruction: transforms, residual edge smoothing, add.
  int16_t area[1024];
  // The pitch is in bytes, so it is the row width times the size of int16_t.
  const int32_t pitch = sz * static_cast<int32_t>(sizeof(int16_t));
  uint16_t words[4][4] = {};
  for (int k = 0; k < n; ++k) {
    int bx, by;
    block_xy(p, k, &bx, &by);
    int16_t coeffs[64];
    dequantize(blocks[k], table, qv >> 2, coeffs);
    lumo::gen2::inverse_transform_8x8(area + 8 * by * sz + 8 * bx, pitch, coeffs);
    // Each block's word is built from its decoded DC and AC count. The edge pass passes it to
    // residual_edge for each pair of neighbouring blocks.
    words[by][bx] = lumo::gen2::make_word(dc_out[k], blocks[k].count, false);
  }
  // All vertical edges are filtered before any horizontal one. Each call starts two samples before
  // the edge, and each flag bit turns off one direction.
  if (!(coded_edge_filter_off & kFlagNoVerticalEdges))
    for (int by = 0; by < g; ++by)
      for (int bx = 1; bx < g; ++bx)
        lumo::gen2::residual_edge(true, area + 8 * by * sz + 8 * bx - 2, pitch, words[by][bx - 1],
                                  words[by][bx]);
  if (!(coded_edge_filter_off & kFlagNoHorizontalEdges))
    for (int bx = 0; bx < g; ++bx)
      for (int by = 1; by < g; ++by)
        lumo::gen2::residual_edge(false, area + (8 * by - 2) * sz + 8 * bx, pitch,
                                  words[by - 1][bx], words[by][bx]);
  // Adds the residual to the prediction and clamps to 0..255, giving the same pixels commit stores
  // as reference.
  for (int i = 0; i < sz * sz; ++i)
    out[i] = static_cast<uint8_t>(std::clamp(pred[i] + area[i], 0, 255));
  return ssd(m, p, out);
}

}  // namespace lumo::enc::gen2
