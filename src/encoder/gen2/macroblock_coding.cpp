// Macroblock candidates (intra, skip, motion, motion with residual) and the
// rate-distortion choice among them.
#include "encoder/gen2/video_encoder_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo::enc::gen2 {

// Reads neighbour DCs from the row-major context grid, which is mbw * g blocks wide: the column to
// the left, the row above and the corner. Each is read only when that neighbour exists.
DcContext VideoEncoder::Impl::dc_context(const Mb& m, int p) const {
  DcContext d;
  const int g = grid_of(p);
  const size_t gw = static_cast<size_t>(mbw) * g;
  const size_t x0 = static_cast<size_t>(m.c) * g, y0 = static_cast<size_t>(m.r) * g;
  const int32_t* cg = ctx[p].data();
  d.has_left = !m.first_col;
  d.has_top = !m.first_row;
  if (d.has_left)
    for (int y = 0; y < g; ++y) d.left[y] = cg[(y0 + y) * gw + x0 - 1];
  if (d.has_top)
    for (int x = 0; x < g; ++x) d.top[x] = cg[(y0 - 1) * gw + x0 + x];
  if (d.has_left && d.has_top) d.corner = cg[(y0 - 1) * gw + x0 - 1];
  return d;
}

void VideoEncoder::Impl::code_intra(const Mb& m, const RowState& rs, int qv, Candidate* cand) {
  // On key frames no type is written, since every macroblock there is intra.
  cand->type = kIntra;
  cand->state = rs;
  cand->bits.clear();
  if (!m.key) put_type(cand, kIntra);
  cand->qp[0] = static_cast<uint8_t>(qv);
  cand->qp[1] = m.q_pred[1];
  cand->dist = 0;
  // Floating mode codes its planes without a quantizer delta. Integer mode writes the delta from
  // q_pred[0] first. qp[1] keeps its prediction in both modes.
  if (fm) {
    for (int p = 0; p < planes; ++p)
      cand->dist += code_intra_plane_float(m, p, qv, dc_context(m, p), cand);
  } else {
    put_quant_delta(cand->bits, qv - m.q_pred[0]);
    for (int p = 0; p < planes; ++p)
      cand->dist += code_intra_plane(m, p, qv, dc_context(m, p), cand);
  }
  // Non-key intra macroblocks still get vectors from the four-vector rule, so later vector
  // predictions read defined values.
  if (m.key) {
    std::memset(cand->mv, 0, sizeof cand->mv);
  } else {
    intra_fill_vectors(m, cand->mv);
  }
}

// `vectors`: the four quarter vectors (x, y each).
void VideoEncoder::Impl::code_motion(const Mb& m, const RowState& rs, const int32_t* vectors,
                                     const int32_t p[2], bool residual, int qv, Candidate* cand) {
  cand->type = residual ? kResidual : kMotion;
  cand->state = rs;
  cand->bits.clear();
  cand->qp[0] = m.q_pred[0];
  cand->qp[1] = m.q_pred[1];
  std::memcpy(cand->mv, vectors, sizeof cand->mv);
  BitRecorder& s = cand->bits;
  put_type(cand, cand->type);
  bool one = true;
  // one is true when all four quarter vectors equal the first.
  for (int k = 1; k < 4; ++k)
    one &= vectors[2 * k] == vectors[0] && vectors[2 * k + 1] == vectors[1];
  // Floating mode always codes four components. Integer mode uses one vector when all quarters
  // agree and four otherwise.
  if (fm) {
    write_float_vectors(s, m, vectors);
  } else if (one) {
    write_vector(s, vectors, p);
  } else {
    write_four_vectors(s, m, vectors);
  }
  // Holds each plane's prediction, up to 32 x 32 for luma-like planes.
  uint8_t pred[4][1024];
  for (int pl = 0; pl < planes; ++pl) predict_plane(m, cand->mv, pl, pred[pl]);
  cand->dist = 0;
  if (!residual) {
    for (int pl = 0; pl < planes; ++pl) {
      std::memcpy(cand->px[pl], pred[pl], sizeof pred[pl]);
      cand->dist += ssd(m, pl, pred[pl]);
    }
    return;
  }
  if (fm) {
    for (int pl = 0; pl < planes; ++pl)
      cand->dist += code_residual_plane_float(s, m, pl, qv, pred[pl], cand);
    return;
  }
  // Only integer residual candidates record qv as the inter quantizer and write its delta from
  // q_pred[1].
  cand->qp[1] = static_cast<uint8_t>(qv);
  put_quant_delta(s, qv - m.q_pred[1]);
  int32_t dcs[16];
  cand->dist +=
      code_residual_plane(s, m, 0, qv, pred[0], &cand->state.pattern[4], cand->px[0], dcs);
  // Chroma: residuals for U and V only when they pay.
  {
    // U and V are coded into a scratch recorder first. They are replayed behind a 1 bit only if
    // their distortion plus lambda times their bits beats the bare prediction; otherwise a 0 bit
    // is written and their patterns reset.
    BitRecorder with;
    uint32_t pu = cand->state.pattern[5], pv = cand->state.pattern[6];
    uint8_t ou[256], ov[256];
    double d_with = code_residual_plane(with, m, 1, qv, pred[1], &pu, ou, dcs);
    d_with += code_residual_plane(with, m, 2, qv, pred[2], &pv, ov, dcs);
    const double d_without = ssd(m, 1, pred[1]) + ssd(m, 2, pred[2]);
    if (d_with + lambda * static_cast<double>(with.bit_count()) < d_without) {
      s.put_bit(1);
      with.replay(s);
      cand->state.pattern[5] = pu;
      cand->state.pattern[6] = pv;
      std::memcpy(cand->px[1], ou, 256);
      std::memcpy(cand->px[2], ov, 256);
      cand->dist += d_with;
    } else {
      s.put_bit(0);
      cand->state.pattern[5] = cand->state.pattern[6] = 0;
      std::memcpy(cand->px[1], pred[1], 256);
      std::memcpy(cand->px[2], pred[2], 256);
      cand->dist += d_without;
    }
  }
  // A fourth plane, when present, always gets a residual.
  if (planes == 4)
    cand->dist +=
        code_residual_plane(s, m, 3, qv, pred[3], &cand->state.pattern[7], cand->px[3], dcs);
}

// Copies the co-located reference pixels. Rows below the picture stay zero, and ssd ignores them.
void VideoEncoder::Impl::code_skip(const Mb& m, const RowState& rs, Candidate* cand) {
  cand->type = kSkip;
  cand->state = rs;
  cand->bits.clear();
  cand->qp[0] = m.q_pred[0];
  cand->qp[1] = m.q_pred[1];
  std::memset(cand->mv, 0, sizeof cand->mv);
  put_type(cand, kSkip);
  cand->dist = 0;
  for (int p = 0; p < planes; ++p) {
    const int sz = mb_size(p);
    const uint32_t div = luma_like(p) ? 1 : 2;
    const uint32_t rows = visible_rows(m, p);
    std::memset(cand->px[p], 0, sizeof cand->px[p]);
    for (uint32_t y = 0; y < rows; ++y)
      std::memcpy(cand->px[p] + y * sz, ref[p].at(m.x / div, m.y / div + y), sz);
    cand->dist += ssd(m, p, cand->px[p]);
  }
}

void VideoEncoder::Impl::put_type(Candidate* cand, uint32_t type) const {
  if (fm) {
    // Floating mode writes the type in two fixed bits. Integer mode codes it against the row
    // state's type history.
    cand->bits.put_bits(type, 2);
  } else {
    put_mb_type(cand->bits, cand->state.types, type);
  }
}

// Makes the chosen candidate final. It replays its bits, adopts its row state, and stores its
// vectors and quantizer pair. It then copies its pixels into rec and refreshes the DC context.
void VideoEncoder::Impl::commit(const Mb& m, const Candidate& c, BitWriter& w, RowState* rs) {
  c.bits.replay(w);
  *rs = c.state;
  const size_t at = static_cast<size_t>(m.r) * mbw + m.c;
  std::memcpy(mv.data() + at * 8, c.mv, sizeof c.mv);
  qpair[2 * at] = c.qp[0];
  qpair[2 * at + 1] = c.qp[1];
  for (int p = 0; p < planes; ++p) {
    const int sz = mb_size(p), g = grid_of(p);
    const uint32_t div = luma_like(p) ? 1 : 2;
    for (int y = 0; y < sz; ++y)
      std::memcpy(rec[p].at(m.x / div, m.y / div + y), c.px[p] + y * sz, sz);
    const size_t gw = static_cast<size_t>(mbw) * g;
    for (int k = 0; k < blocks_of(p); ++k) {
      int bx, by;
      block_xy(p, k, &bx, &by);
      int32_t v;
      if (c.type == kIntra) {
        v = c.dc[p][k];
      } else {
        uint32_t sum;
        // Non-intra blocks feed the context with the sum of the reconstructed 8 x 8 block. That
        // sum is read from rec, so the pixel copy above must come first.
        lumo::gen2::block_sum_8x8(&sum, rec[p].at(m.x / div + 8 * bx, m.y / div + 8 * by),
                                  static_cast<int32_t>(rec[p].w));
        v = static_cast<int32_t>(sum);
      }
      ctx[p][(static_cast<size_t>(m.r) * g + by) * gw + static_cast<size_t>(m.c) * g + bx] = v;
    }
  }
  switch (c.type) {
    case kIntra:
      ++stats->intra;
      break;
    case kSkip:
      ++stats->skip;
      break;
    case kMotion:
      ++stats->motion;
      break;
    default:
      ++stats->residual;
      break;
  }
}

// Quantizers tried per macroblock: the base one and one step finer and
// coarser; the rate-distortion cost at the base lambda picks the one that pays.
std::vector<int> VideoEncoder::Impl::quantizer_choices() const {
  // The base quantizer comes first. offer keeps the earlier candidate on equal cost, so the base
  // wins ties.
  std::vector<int> v{q};
  if (fm) {
    if (q >= 1) v.push_back(q - 1);
    if (q + 1 <= kFloatMaxQuant) v.push_back(q + 1);
    return v;
  }
  // Integer mode tries q - 2 and q + 3, and floating mode q - 1 and q + 1. Each is tried only
  // within range.
  if (q >= 2) v.push_back(q - 2);
  if (q + 3 <= kMaxQuant) v.push_back(q + 3);
  return v;
}

void VideoEncoder::Impl::code_macroblock(const Mb& m, RowState* rs, BitWriter& w) {
  Candidate best, trial;
  double best_cost = 0;
  bool have = false;
  // Costs each trial and swaps it into best when strictly cheaper, so the old best becomes the
  // next scratch candidate.
  auto offer = [&]() {
    const double c = cost(trial);
    if (!have || c < best_cost) {
      best_cost = c;
      have = true;
      std::swap(best, trial);
    }
  };
  const std::vector<int> qs = quantizer_choices();
  for (int qv : qs) {
    code_intra(m, *rs, qv, &trial);
    offer();
  }
  // Key frames consider only the intra candidates.
  if (m.key) {
    commit(m, best, w, rs);
    return;
  }
  code_skip(m, *rs, &trial);
  offer();
  int32_t pred[2], v[2];
  one_vector_predictor(m, pred);
  search(m, pred, v);
  int32_t one[8];
  for (int k = 0; k < 4; ++k) {
    one[2 * k] = v[0];
    one[2 * k + 1] = v[1];
  }
  // Plain motion is tried only for a non-zero vector; residual motion is tried with every
  // quantizer.
  if (v[0] || v[1]) {
    code_motion(m, *rs, one, pred, false, q, &trial);
    offer();
  }
  for (int qv : qs) {
    code_motion(m, *rs, one, pred, true, qv, &trial);
    offer();
  }
  int32_t four[8];
  // Four-vector candidates are tried only when some quarter moved, and only at the base quantizer.
  if (refine_quarters(m, v, four)) {
    code_motion(m, *rs, four, pred, false, q, &trial);
    offer();
    code_motion(m, *rs, four, pred, true, q, &trial);
    offer();
  }
  commit(m, best, w, rs);
}

}  // namespace lumo::enc::gen2
