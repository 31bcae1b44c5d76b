/*
 * Decodes one macroblock. On key frames the type is always intra; otherwise it is read. Skip
 * copies the co-located reference pixels. Motion reads and clamps vectors and predicts every
 * plane, and motion with residual also decodes a residual per plane. Intra first builds a DC
 * context for each plane from the left and above neighbours, then decodes each plane. State shared
 * across macroblocks lives in the row: vectors, quantizers, DC values, block words, and a scratch
 * with pixels of halves not stored in the picture, which the next macroblock's left context reads.
 */
#include "gen2/macroblock.h"

#include <cstring>
#include <initializer_list>

#include "gen2/block_decoding.h"
#include "gen2/coefficient_tables.h"
#include "gen2/mb_syntax.h"

namespace lumo::gen2 {
namespace {

// Keeps the low 12 bits as a signed value by shifting them to the top and back, dropping the top
// four bits of w. Example: 0x0FFF gives -1, 0x0800 gives -2048, 0x07FF gives 2047.
int32_t sign_extend12(uint16_t w) {
  return static_cast<int32_t>(static_cast<uint32_t>(w) << 20) >> 20;
}

// Pointer to this macroblock's pixels in plane p (null when not stored).
uint8_t* mb_pixels(const MbContext& m, uint32_t p) {
  const PlanePair& pl = m.frame->planes[p];
  if (!pl.dst) return nullptr;
  // Chroma planes take half the offset in both directions. A null result makes every caller skip
  // the plane.
  const uint32_t x = is_chroma(p) ? m.x / 2 : m.x;
  const uint32_t y = is_chroma(p) ? m.y / 2 : m.y;
  return pl.dst + static_cast<ptrdiff_t>(y) * pl.pitch + x;
}

// Reference pixels co-located with this macroblock.
const uint8_t* mb_reference(const MbContext& m, uint32_t p) {
  const PlanePair& pl = m.frame->planes[p];
  if (!pl.ref) return nullptr;
  const uint32_t x = is_chroma(p) ? m.x / 2 : m.x;
  const uint32_t y = is_chroma(p) ? m.y / 2 : m.y;
  return pl.ref + static_cast<ptrdiff_t>(y) * pl.pitch + x;
}

uint32_t plane_count(const MbContext& m) { return m.frame->has_alpha ? 4u : 3u; }

// Sum of the 8 x 8 block at (bx, by) of the left macroblock's right column,
// from the picture or, for the unkept half, the scratch.
int32_t left_block_sum(const MbContext& m, uint32_t p, uint8_t* dst, uint32_t by) {
  const bool chroma = is_chroma(p);
  // A luma macroblock has four 8-row block rows, two per half; chroma has two, one per half.
  // Example: luma by = 3 lies in the bottom half and is its second block row.
  const uint32_t half_rows = chroma ? 1 : 2;  // block rows per half
  const bool top = by < half_rows;
  const int32_t pitch = m.frame->planes[p].pitch;
  uint32_t sum = 0;
  if ((top && top_unkept(m.flags)) || (!top && bottom_unkept(m.flags))) {
    // The scratch has pitch 16. Adding 8 picks its right 8 columns, and 8 * 16 bytes per block row
    // select the band within the half.
    const uint8_t* s = m.row->scratch.plane(p) + 8 + 8 * 16 * (by % half_rows);
    m.frame->kernels->block_sum_8x8(&sum, s, 16);
  } else {
    // Kept halves are read from the picture, 8 columns left of this macroblock and 8 * by rows
    // down.
    m.frame->kernels->block_sum_8x8(&sum, dst - 8 + static_cast<ptrdiff_t>(8 * by) * pitch, pitch);
  }
  return static_cast<int32_t>(sum);
}

void prepare_dc_context(const MbContext& m, uint32_t p, DcContext* ctx) {
  const RowState& row = *m.row;
  const bool chroma = is_chroma(p);
  // A luma macroblock spans 4 block columns of 8 pixels and a chroma one spans 2. bx0 is this
  // macroblock's first column in the row grids.
  const uint32_t g = chroma ? 2 : 4;  // blocks per side
  const uint32_t bx0 = g * m.column;
  uint8_t* dst = mb_pixels(m, p);
  const int32_t pitch = m.frame->planes[p].pitch;
  ctx->has_left = !first_column(m.flags);
  ctx->has_above = !first_row(m.flags);
  if (ctx->has_left) {
    // One word, the left macroblock's first block, decides for the whole column. Intra neighbours
    // give DC values; others give the sums of their reconstructed pixels, or zeros when the plane
    // is not stored.
    if (row.words_cur.at(p, 0, bx0 - g) & kWordIntra) {
      for (uint32_t y = 0; y < g; ++y) {
        // Picks the right-column blocks in the quarter-of-2 x 2 block order that store_words also
        // uses. Luma y = 0..3 gives 5, 7, 13, 15; chroma gives 1 and 3.
        const uint32_t k = chroma ? 2 * y + 1 : (y >= 2 ? 8 : 0) + 4 + 2 * (y & 1) + 1;
        ctx->left[y] = row.dc[p][k];
      }
    } else {
      for (uint32_t y = 0; y < g; ++y) ctx->left[y] = dst ? left_block_sum(m, p, dst, y) : 0;
    }
  }
  if (ctx->has_above) {
    const uint32_t last = g - 1;
    // Row g - 1 of the above words is the block row touching this macroblock. If its first block
    // is intra, all g take their signed 12-bit word values. Otherwise each takes the pixel sum of
    // its 8 x 8 block just above.
    if (row.words_above.at(p, last, bx0) & kWordIntra) {
      for (uint32_t x = 0; x < g; ++x)
        ctx->above[x] = sign_extend12(row.words_above.at(p, last, bx0 + x));
    } else if (dst) {
      alignas(16) uint32_t sums[4] = {};
      const uint8_t* src = dst - static_cast<ptrdiff_t>(8) * pitch;
      const KernelSet& kernels = *m.frame->kernels;
      (chroma ? kernels.block_sums_16x8 : kernels.block_sums_32x8)(sums, src, pitch);
      for (uint32_t x = 0; x < g; ++x) ctx->above[x] = static_cast<int32_t>(sums[x]);
    } else {
      for (uint32_t x = 0; x < g; ++x) ctx->above[x] = 0;
    }
    if (ctx->has_left) {
      // bx0 - 1 is the above-left macroblock's bottom-right block. It is only consulted when both
      // the left and the above neighbour exist.
      const uint16_t w = row.words_above.at(p, last, bx0 - 1);
      if (w & kWordIntra) {
        ctx->above_left = sign_extend12(w);
      } else if (dst) {
        uint32_t sum = 0;
        m.frame->kernels->block_sum_8x8(&sum, dst - static_cast<ptrdiff_t>(8) * pitch - 8, pitch);
        ctx->above_left = static_cast<int32_t>(sum);
      } else {
        ctx->above_left = 0;
      }
    }
  }
}

void skip_macroblock(const MbContext& m) {
  const KernelSet& kernels = *m.frame->kernels;
  HalfScratch& scratch = m.row->scratch;
  for (uint32_t p = 0; p < plane_count(m); ++p) {
    uint8_t* dst = mb_pixels(m, p);
    const uint8_t* ref = mb_reference(m, p);
    if (!dst || !ref) continue;
    const int32_t pitch = m.frame->planes[p].pitch;
    const ptrdiff_t half = static_cast<ptrdiff_t>(is_chroma(p) ? 8 : 16) * pitch;
    const bool bottom_outside = (m.flags & (MB_BOTTOM_HALF_ONLY | MB_BOTTOM_OUTSIDE)) != 0;
    if (is_chroma(p)) {
      if (!top_unkept(m.flags)) kernels.copy_block_16x8(dst, pitch, ref, pitch);
      if (!bottom_unkept(m.flags)) kernels.copy_block_16x8(dst + half, pitch, ref + half, pitch);
      // The scratch never reads below the picture: rows partly outside take the top rows.
      if (bottom_outside) {
        kernels.copy_block_16x8(scratch.plane(p), 16, ref, pitch);
      } else if (m.flags & MB_TOP_HALF_ONLY) {
        kernels.copy_block_16x8(scratch.plane(p), 16, ref + half, pitch);
      }
      continue;
    }
    for (uint32_t q = 0; q < 4; ++q) {
      const bool top = q < 2;
      if ((top && top_unkept(m.flags)) || (!top && bottom_unkept(m.flags))) continue;
      // Quarters 0 and 1 form the top half, 2 and 3 the bottom; odd quarters sit 16 columns to the
      // right.
      const ptrdiff_t off = (top ? 0 : half) + 16 * (q & 1);
      kernels.copy_block_16x16(dst + off, pitch, ref + off, pitch);
    }
    if (bottom_outside) {
      // The luma scratch keeps only the right 16 columns, which are the ones the next macroblock's
      // left context sums.
      kernels.copy_block_16x16(scratch.plane(p), 16, ref + 16, pitch);
    } else if (m.flags & MB_TOP_HALF_ONLY) {
      kernels.copy_block_16x16(scratch.plane(p), 16, ref + half + 16, pitch);
    }
  }
}

// Prediction only, for one plane.
void predict_plane(const MbContext& m, uint32_t p, const QuarterPositions& pos) {
  uint8_t* dst = mb_pixels(m, p);
  const PlanePair& pl = m.frame->planes[p];
  if (!dst || !pl.ref) return;
  uint8_t* scratch = m.row->scratch.plane(p);
  const KernelSet& kernels = *m.frame->kernels;
  if (is_chroma(p)) {
    // chroma_targets gives each half's output, either picture or scratch, with its pitch. The
    // right-hand block of a half lies 8 columns in.
    const HalfTargets t = chroma_targets(dst, pl.pitch, m.flags, scratch);
    for (uint32_t b = 0; b < 4; ++b) {
      const bool top = b < 2;
      const bool unkept = top ? top_unkept(m.flags) : bottom_unkept(m.flags);
      // Of an unkept half only the right-hand block is wanted (by the DC context).
      if (unkept && (b & 1) == 0) continue;
      uint8_t* out = (top ? t.top : t.bottom) + 8 * (b & 1);
      predict_chroma_block(kernels, pl.ref, pl.pitch, pos.x[b], pos.y[b], out,
                           top ? t.top_pitch : t.bottom_pitch);
    }
    return;
  }
  for (uint32_t q = 0; q < 4; ++q) {
    int32_t out_pitch;
    uint8_t* out = quarter_target(dst, pl.pitch, q, m.flags, scratch, &out_pitch);
    if (out) predict_quarter(kernels, pl.ref, pl.pitch, pos.x[q], pos.y[q], out, out_pitch);
  }
}

// The macroblock's block words into the row, block order to grid order
// (luma and alpha quarters of 2 x 2 blocks; chroma 2 x 2).
void store_words(RowWords& rw, uint32_t column, const uint16_t (*words)[16]) {
  // Alpha rows are written even when has_alpha is false, so the row words must have room for them.
  for (uint32_t p : {kPlaneY, kPlaneA}) {
    const uint16_t* w = words[p];
    uint16_t* d = rw.plane[p] + 4 * column;
    const uint32_t s = rw.stride[p];
    // Each half covers two quarters. Example: half 0 writes grid row 0 from blocks 0, 1, 4, 5 and
    // row 1 from 2, 3, 6, 7. Half 1 writes rows 2 and 3 from blocks 8..15 in the same way.
    for (uint32_t half = 0; half < 2; ++half, w += 8, d += 2 * s) {
      const uint16_t top[4] = {w[0], w[1], w[4], w[5]};
      const uint16_t bottom[4] = {w[2], w[3], w[6], w[7]};
      std::memcpy(d, top, sizeof top);
      std::memcpy(d + s, bottom, sizeof bottom);
    }
  }
  for (uint32_t p : {kPlaneU, kPlaneV}) {
    uint16_t* d = rw.plane[p] + 2 * column;
    std::memcpy(d, words[p], 2 * sizeof words[p][0]);
    std::memcpy(d + rw.stride[p], words[p] + 2, 2 * sizeof words[p][0]);
  }
}

uint8_t add_quant(uint8_t q, int32_t delta, uint32_t max) {
  // Quantizers stay inside the tables; the clamped value is carried on.
  return static_cast<uint8_t>(
      clamp_i32(static_cast<int32_t>(q) + delta, 0, static_cast<int32_t>(max)));
}

}  // namespace

void decode_macroblock(const MbContext& m) {
  BitReader& r = *m.reader;
  RowState& row = *m.row;
  const FrameInfo& f = *m.frame;
  const KernelSet& kernels = *f.kernels;
  const uint32_t flags = m.flags;
  const bool integer = (flags & MB_INTEGER_MODE) != 0;
  const uint32_t c = m.column;
  int32_t* mv = row.mv_cur + 8 * c;
  // Neighbour vectors are null where they do not exist: no left in column 0, no above on the first
  // row, and no above-left when either is missing.
  const VectorNeighbours nb{c > 0 ? row.mv_cur + 8 * (c - 1) : nullptr,
                            first_row(flags) ? nullptr : row.mv_above + 8 * c,
                            (first_row(flags) || c == 0) ? nullptr : row.mv_above + 8 * (c - 1)};
  uint16_t words[4][16] = {};

  uint32_t type = MB_INTRA;
  // Integer mode reads from the row's type list, which the read reorders, so the order carries
  // into later macroblocks. Floating mode takes 2 raw bits, and any value not matched below
  // decodes as intra.
  if (!(flags & MB_KEYFRAME)) type = integer ? read_mb_type(r, row.types) : read_bits(r, 2);

  QuarterPositions pos{};
  switch (type) {
    case MB_SKIP:
      std::memset(mv, 0, 8 * sizeof *mv);
      skip_macroblock(m);
      break;
    case MB_MOTION:
      read_motion_vectors(r, flags, nb, mv);
      clamp_positions(mv, m.x, m.y, f.width, f.height, flags, &pos);
      for (uint32_t p = 0; p < plane_count(m); ++p) predict_plane(m, p, pos);
      break;
    case MB_MOTION_RESIDUAL: {
      read_motion_vectors(r, flags, nb, mv);
      clamp_positions(mv, m.x, m.y, f.width, f.height, flags, &pos);
      // Two quantizers per column: q[0] for intra and q[1] for residual macroblocks. They are
      // updated only in integer mode and kept in the row for later macroblocks.
      uint8_t* q = row.q_cur + 2 * c;
      if (integer) q[1] = add_quant(q[1], read_quant_delta(r, true), kIntMaxQuant);
      for (uint32_t p = 0; p < plane_count(m); ++p) {
        uint8_t* dst = mb_pixels(m, p);
        uint8_t* scratch = row.scratch.plane(p);
        const PlanePair& pl = f.planes[p];
        uint32_t* pattern = &row.pattern[4 + p];
        if (!integer) {
          decode_residual_plane_float(kernels, r, p, &row.float_q[4 + p], pattern, pl.ref, dst,
                                      pl.pitch, pos, flags, scratch);
          continue;
        }
        // In integer mode a bit read just before the U plane says whether chroma has residuals. On
        // 0, U and V are only predicted and their patterns cleared. Then ++p plus the loop's
        // increment jumps past V to alpha.
        if (p == kPlaneU && read_bit(r) == 0) {
          // Chroma without residuals: prediction only.
          row.pattern[4 + kPlaneU] = row.pattern[4 + kPlaneV] = 0;
          predict_plane(m, kPlaneU, pos);
          predict_plane(m, kPlaneV, pos);
          ++p;
          continue;
        }
        decode_residual_plane_int(kernels, r, p, q[1], pattern, pl.ref, dst, pl.pitch, pos, flags,
                                  scratch);
      }
      break;
    }
    default: {  // MB_INTRA
      DcContext ctx[4];
      // All contexts are prepared before any plane is decoded, so the left context reads row.dc
      // before the decoders are handed it.
      for (uint32_t p = 0; p < plane_count(m); ++p) prepare_dc_context(m, p, &ctx[p]);
      uint8_t* q = row.q_cur + 2 * c;
      if (integer) q[0] = add_quant(q[0], read_quant_delta(r, true), kIntMaxQuant);
      for (uint32_t p = 0; p < plane_count(m); ++p) {
        uint8_t* dst = mb_pixels(m, p);
        const int32_t pitch = f.planes[p].pitch;
        if (integer) {
          decode_intra_plane_int(kernels, r, p, q[0], row.dc[p], ctx[p], &row.pattern[p], words[p],
                                 dst, pitch, flags);
        } else {
          decode_intra_plane_float(kernels, r, p, &row.float_q[p], row.dc[p], ctx[p],
                                   &row.pattern[p], words[p], dst, pitch, flags);
        }
      }
      if (flags & MB_KEYFRAME) {
        std::memset(mv, 0, 8 * sizeof *mv);
      } else {
        // Non-key intra macroblocks store their predicted vectors (zero deltas), so later
        // neighbours can predict from them.
        fill_intra_vectors(flags, nb, mv);
      }
      break;
    }
  }

  // This runs after every type. Non-intra types store the zero-initialized words.
  store_words(row.words_cur, c, words);
}

}  // namespace lumo::gen2
