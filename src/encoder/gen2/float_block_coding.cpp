// Floating-mode block coding of intra and residual planes.
#include "encoder/gen2/video_encoder_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo::enc::gen2 {

// Levels of one block in the floating mode, by scan position; drops the
// AC when it does not pay.
void VideoEncoder::Impl::quantize_ac_float(const double c[64], const uint8_t* scan,
                                           const float* matrix, int qv, double rounding,
                                           BlockCode* b) const {
  // gain sums the weighted squared error that coding each level saves, and bits sums the estimated
  // code length; together they decide at the end whether the block keeps any AC.
  double gain = 0;
  uint32_t bits = 0;
  b->count = 0;
  b->last = 0;
  for (int pos = 1; pos < 64; ++pos) {
    const int idx = scan[pos];
    // The matrix is read transposed to the coefficient index, and the step scales its entry by the
    // quantizer's AC multiplier.
    const double step = static_cast<double>(matrix[8 * (idx & 7) + (idx >> 3)] *
                                            lumo::gen2::kFloatAcMultiplier[qv]);
    const double a = std::fabs(c[idx]) / step;
    // The level is the magnitude in steps plus the rounding, truncated and capped at 1025: with
    // rounding 0.38, 1.7 steps give 2 and 0.6 steps give 0.
    int l = std::min(static_cast<int>(a + rounding), 1025);
    b->level[pos] = static_cast<int16_t>(c[idx] < 0 ? -l : l);
    if (l) {
      // e0 is the error if the coefficient is dropped, and e1 is the error left after coding it.
      const double e0 = c[idx], e1 = std::fabs(c[idx]) - l * step;
      gain += 40.0 * (e0 * e0 - e1 * e1);
      bits += ac_magnitude_bits(static_cast<uint32_t>(l)) + 3;
      ++b->count;
      b->last = static_cast<uint32_t>(pos);
    }
  }
  // All or nothing: when the saving does not pay lambda for the bits plus three, every AC level of
  // the block is cleared.
  if (b->count && gain < lambda * (bits + 3)) {
    std::memset(b->level, 0, sizeof b->level);
    b->count = 0;
    b->last = 0;
  }
}

// DC values of the floating mode: residuals in steps of S[q], a width for
// the plane, and the start value in a slice's top-left macroblock.
void VideoEncoder::Impl::write_dc_float(BitRecorder& s, int p, int qv, const int32_t* target,
                                        const DcContext* dctx, bool is_intra, int32_t* dc) const {
  // Tries widths from 0 up and keeps the first that holds every residual. The start value's unit
  // depends on w, so predictions and residuals are recomputed on each try. Residuals are clamped
  // to ±1023, which is at most 10 bits, so the loop always stops by w = 10.
  const int n = blocks_of(p), g = grid_of(p);
  const int32_t step = lumo::gen2::kFloatDcStep[qv];
  const int32_t lo = is_intra ? 0 : -1023, hi = is_intra ? 2047 : 1023;
  // A start value is coded only for intra planes whose DC context has neither a left nor a top
  // neighbour.
  const bool has_start = is_intra && dctx && !dctx->has_left && !dctx->has_top;
  int32_t res[16] = {}, base = is_intra ? 1024 : 0, start_x = 0;
  uint32_t w = 0;
  for (w = 0; w <= 10; ++w) {
    start_x = 0;
    base = is_intra ? 1024 : 0;
    if (has_start) {
      // The start value gets 10 - e bits, so it exists only while e < 10; otherwise the base is 0.
      // Example: e = 7 allows start values -7..7 in units of step << w.
      const uint32_t e = lumo::gen2::kFloatStartWidth[qv] + w - 1;
      base = 0;
      if (e < 10) {
        const int32_t unit = step << w;
        const int32_t lim = (1 << (10 - e)) - 1;
        start_x = std::clamp(
            static_cast<int32_t>(std::lround(static_cast<double>(target[0] - 1024) / unit)), -lim,
            lim);
        base = 1024 + start_x * unit;
      }
    }
    int32_t grid[16];
    uint32_t need = 0;
    for (int k = 0; k < n; ++k) {
      int x, y;
      block_xy(p, k, &x, &y);
      // Later blocks predict from the reconstructed DCs in grid, as the decoder does; only the
      // first block without any neighbour context uses base.
      const int32_t pred = k == 0 && (!dctx || (!dctx->has_left && !dctx->has_top))
                               ? base
                               : predict_dc(grid, g, x, y, dctx, is_intra);
      int32_t r = static_cast<int32_t>(std::lround(static_cast<double>(target[k] - pred) / step));
      r = std::clamp(r, -1023, 1023);
      res[k] = r;
      // The reconstructed DC, clamped to the plane's range, feeds both later predictions and the
      // caller's output.
      grid[y * g + x] = dc[k] = std::clamp(pred + r * step, lo, hi);
      need = std::max(need, bit_length(static_cast<uint32_t>(std::abs(r))));
    }
    if (need <= w) break;
  }
  put_float_width(s, w);
  if (w) {
    // Residuals go in groups of four: four w-bit magnitudes, then a sign bit for each nonzero one.
    for (int gi = 0; gi < n; gi += 4) {
      for (int i = 0; i < 4; ++i) s.put_bits(static_cast<uint32_t>(std::abs(res[gi + i])), w);
      for (int i = 0; i < 4; ++i)
        if (res[gi + i]) s.put_bit(res[gi + i] < 0 ? 1u : 0u);
    }
  }
  // The start value follows the residuals, and its sign bit is written only when it is nonzero.
  if (has_start && lumo::gen2::kFloatStartWidth[qv] + w - 1 < 10) {
    s.put_bits(static_cast<uint32_t>(std::abs(start_x)),
               10 - (lumo::gen2::kFloatStartWidth[qv] + w - 1));
    if (start_x) s.put_bit(start_x < 0 ? 1u : 0u);
  }
}

// Pattern of a plane: coded blocks, and per block the cheaper code table.
uint32_t VideoEncoder::Impl::float_pattern(const BlockCode* blocks, int n) {
  // Bit k marks a coded block. Bit 16 + k is set when table 0 codes that block in no more bits
  // than table 1, so ties go to table 0.
  uint32_t pattern = 0;
  for (int k = 0; k < n; ++k) {
    if (!blocks[k].count) continue;
    BitCounter first, second;
    put_float_ac_block(first, blocks[k].level, 0);
    put_float_ac_block(second, blocks[k].level, 1);
    pattern |= 1u << k;
    if (first.bit_count() <= second.bit_count()) pattern |= 1u << (16 + k);
  }
  return pattern;
}

void VideoEncoder::Impl::write_float_plane(BitRecorder& s, int p, uint32_t* state, uint8_t* qstate,
                                           int qv, uint32_t pattern) const {
  // Pattern and quantizer are both coded against the values held in the caller's state, and that
  // state is updated right after.
  if (luma_like(p)) {
    put_float_luma_pattern(s, *state, pattern);
  } else {
    put_float_chroma_pattern(s, *state, pattern);
  }
  *state = pattern;
  put_float_quant_delta(s, qv - *qstate);
  *qstate = static_cast<uint8_t>(qv);
}

void VideoEncoder::Impl::write_float_ac(BitRecorder& s, int p, uint32_t pattern,
                                        const BlockCode* blocks) const {
  // A set bit 16 + k selects table 0, matching float_pattern.
  for (int k = 0; k < blocks_of(p); ++k)
    if (pattern & (1u << k))
      put_float_ac_block(s, blocks[k].level, (pattern >> (16 + k)) & 1u ? 0 : 1);
}

// Samples of a unit of four blocks (a luma quarter or a chroma plane).
void VideoEncoder::Impl::float_unit_samples(const BlockCode* blocks, int first, const uint8_t* scan,
                                            const float* matrix, int qv, int16_t out[4][64]) {
  // The inverse transform takes the four blocks interleaved, so scan positions are mapped back to
  // coefficient indices; DC comes from the reconstructed values.
  int32_t levels[4 * 64] = {};  // coefficient i of block b at 4 * i + b
  int32_t dc[4];
  for (int b = 0; b < 4; ++b) {
    for (int pos = 1; pos < 64; ++pos) levels[4 * scan[pos] + b] = blocks[first + b].level[pos];
    dc[b] = blocks[first + b].dc;
  }
  lumo::gen2::float_inverse_transform(levels, static_cast<uint32_t>(qv), matrix, dc, out);
}

void VideoEncoder::Impl::load_block(int p, const Mb& m, int k, const uint8_t* pred,
                                    int16_t out[64]) const {
  // Planes that are not luma-like are at half resolution, so the macroblock position is halved.
  // With pred the result is the residual against it; without pred it is the raw pixels.
  const uint32_t div = luma_like(p) ? 1 : 2;
  const int sz = mb_size(p);
  int bx, by;
  block_xy(p, k, &bx, &by);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* row = src[p].at(m.x / div + 8 * bx, m.y / div + 8 * by + y);
    for (int x = 0; x < 8; ++x)
      out[8 * y + x] =
          static_cast<int16_t>(row[x] - (pred ? pred[(8 * by + y) * sz + 8 * bx + x] : 0));
  }
}

double VideoEncoder::Impl::code_intra_plane_float(const Mb& m, int p, int qv, const DcContext& dctx,
                                                  Candidate* cand) {
  // For each block: transform, DC target and AC levels. Then pattern, quantizer, DC and AC go into
  // the candidate's recorder in that order. Finally the plane is reconstructed through the
  // decoder's inverse to measure the error.
  const int n = blocks_of(p), sz = mb_size(p);
  const uint8_t* scan = luma_like(p) ? lumo::gen2::kFloatLumaScan : lumo::gen2::kFloatChromaScan;
  const float* matrix =
      luma_like(p) ? lumo::gen2::kFloatIntraLumaMatrix : lumo::gen2::kFloatChromaMatrix;
  BlockCode blocks[16];
  int32_t target[16];
  for (int k = 0; k < n; ++k) {
    int16_t pix[64];
    load_block(p, m, k, nullptr, pix);
    double c[64];
    float_forward_block(pix, c);
    // c[0] * 8 is the DC on the coded scale, kept within 0..2047 like the reconstructed intra DC.
    target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] * 8.0)), 0, 2047);
    quantize_ac_float(c, scan, matrix, qv, 0.38, &blocks[k]);
  }
  const uint32_t pattern = float_pattern(blocks, n);
  BitRecorder& s = cand->bits;
  write_float_plane(s, p, &cand->state.pattern[p], &cand->state.float_q[p], qv, pattern);
  write_dc_float(s, p, qv, target, &dctx, true, cand->dc[p]);
  // AC reconstruction uses the DC values as coded, not the targets.
  for (int k = 0; k < n; ++k) blocks[k].dc = cand->dc[p][k];
  write_float_ac(s, p, pattern, blocks);
  for (int u = 0; u < n; u += 4) {
    int16_t out[4][64];
    float_unit_samples(blocks, u, scan, matrix, qv, out);
    for (int b = 0; b < 4; ++b) {
      int bx, by;
      block_xy(p, u + b, &bx, &by);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          cand->px[p][(8 * by + y) * sz + 8 * bx + x] =
              static_cast<uint8_t>(std::clamp<int>(out[b][8 * y + x], 0, 255));
    }
  }
  return ssd(m, p, cand->px[p]);
}

double VideoEncoder::Impl::code_residual_plane_float(BitRecorder& s, const Mb& m, int p, int qv,
                                                     const uint8_t* pred, Candidate* cand) {
  // Works as the intra plane does, but on the difference to pred, with the inter matrix, rounding
  // 0.3 and no DC context. It uses state slots 4 + p, kept apart from the intra ones.
  const int n = blocks_of(p), sz = mb_size(p);
  const uint8_t* scan = luma_like(p) ? lumo::gen2::kFloatLumaScan : lumo::gen2::kFloatChromaScan;
  const float* matrix =
      luma_like(p) ? lumo::gen2::kFloatInterLumaMatrix : lumo::gen2::kFloatChromaMatrix;
  BlockCode blocks[16];
  int32_t target[16], dc[16];
  for (int k = 0; k < n; ++k) {
    int16_t res[64];
    load_block(p, m, k, pred, res);
    double c[64];
    float_forward_block(res, c);
    target[k] = std::clamp(static_cast<int32_t>(std::lround(c[0] * 8.0)), -1023, 1023);
    quantize_ac_float(c, scan, matrix, qv, 0.3, &blocks[k]);
  }
  const uint32_t pattern = float_pattern(blocks, n);
  write_float_plane(s, p, &cand->state.pattern[4 + p], &cand->state.float_q[4 + p], qv, pattern);
  write_dc_float(s, p, qv, target, nullptr, false, dc);
  for (int k = 0; k < n; ++k) blocks[k].dc = dc[k];
  write_float_ac(s, p, pattern, blocks);
  uint8_t* out = cand->px[p];
  for (int u = 0; u < n; u += 4) {
    // A unit without any AC level skips the inverse transform and adds each block's DC
    // contribution to the prediction.
    bool ac = false;
    for (int b = 0; b < 4; ++b) ac |= blocks[u + b].count != 0;
    int16_t samples[4][64];
    if (ac) float_unit_samples(blocks, u, scan, matrix, qv, samples);
    for (int b = 0; b < 4; ++b) {
      int bx, by;
      block_xy(p, u + b, &bx, &by);
      const int32_t add = lumo::gen2::dc_contribution(blocks[u + b].dc);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          const int i = (8 * by + y) * sz + 8 * bx + x;
          out[i] = static_cast<uint8_t>(
              std::clamp(pred[i] + (ac ? samples[b][8 * y + x] : add), 0, 255));
        }
    }
  }
  return ssd(m, p, out);
}

}  // namespace lumo::enc::gen2
