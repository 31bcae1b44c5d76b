#include "gen2/deblock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gen2/kernels/kernels.h"

namespace lumo::gen2 {
namespace {

// Block rows of plane p per macroblock row.
uint32_t rows_per_mb(uint32_t p) { return is_chroma(p) ? 2u : 4u; }

struct PlaneWalk {
  const FrameInfo& f;
  const DeblockRows& rows;
  uint32_t p;
  uint32_t per_mb;      // block rows per macroblock row
  uint32_t first_row;   // absolute block row of rows.current's block row 0
  uint32_t block_cols;  // blocks per picture row

  PlaneWalk(const FrameInfo& frame, const DeblockRows& r, uint32_t plane)
      : f(frame),
        rows(r),
        p(plane),
        per_mb(rows_per_mb(plane)),
        first_row(r.y / 32 * rows_per_mb(plane)),
        block_cols(frame.columns * rows_per_mb(plane)) {}

  bool available(uint32_t b) const {
    if (b >= first_row) return b < first_row + per_mb;
    return rows.above != nullptr && b + per_mb >= first_row;
  }
  const RowWords& words_of(uint32_t b) const {
    return b >= first_row ? *rows.current : *rows.above;
  }
  const int32_t* vectors_of(uint32_t b) const {
    return b >= first_row ? rows.mv_current : rows.mv_above;
  }
  uint32_t local(uint32_t b) const {
    return b >= first_row ? b - first_row : b + per_mb - first_row;
  }
  // Words of block row b, indexed by block column.
  const uint16_t* row_words(uint32_t b) const {
    const RowWords& rw = words_of(b);
    return rw.plane[p] + static_cast<size_t>(local(b)) * rw.stride[p];
  }
  uint16_t word(uint32_t b, int64_t bx) const {
    if (bx < 0 || bx >= static_cast<int64_t>(block_cols)) return 0;
    return words_of(b).at(p, local(b), static_cast<uint32_t>(bx));
  }
  // Vector (x, y) of quarter q of macroblock column m in the row holding block row b.
  const int32_t* vector(uint32_t b, uint32_t m, uint32_t q) const {
    return vectors_of(b) + 8 * m + 2 * q;
  }
  uint8_t* pixels(uint32_t b) const {
    const PlanePair& pl = f.planes[p];
    return pl.dst + static_cast<ptrdiff_t>(8 * b) * pl.pitch;
  }
};

bool vectors_differ(const int32_t* a, const int32_t* b) {
  const int64_t dx = static_cast<int64_t>(a[0]) - b[0];
  const int64_t dy = static_cast<int64_t>(a[1]) - b[1];
  return dx > 1 || dx < -1 || dy > 1 || dy < -1;
}

// Entry of an edge between inter blocks: filtered only on a quarter boundary
// whose vectors differ.
constexpr uint8_t kInterEntry = 10;

// Edges whose entries are worked out at once: bounds the stack of the row walk.
constexpr uint32_t kEdgeChunk = 256;

bool any_intra(const uint16_t* a, const uint16_t* b, uint32_t n) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < n; ++i) bits |= a[i] | b[i];
  return (bits & kWordIntra) != 0;
}
bool any_intra(const uint16_t* a, uint32_t n) { return any_intra(a, a, n); }

void smooth_row(const PlaneWalk& w, uint32_t b, const int16_t* thresholds, bool fixed) {
  const uint32_t above = (b == 0 || !w.available(b - 1)) ? b : b - 1;
  const uint32_t below = w.available(b + 1) ? b + 1 : b;
  const PlanePair& pl = w.f.planes[w.p];
  uint8_t* row = w.pixels(b);
  const uint16_t* own = w.row_words(b);
  // Flat blocks are intra; rows of inter macroblocks have none.
  if (!any_intra(own, w.block_cols)) return;
  // Flat blocks are few: the scan looks at the row's own words only.
  for (uint32_t bx = 0; bx < w.block_cols; bx += 2) {
    const uint16_t b1 = own[bx], b2 = bx + 1 < w.block_cols ? own[bx + 1] : 0;
    const uint32_t sel = (b1 >= 0xE000 ? 1u : 0u) | (b2 >= 0xE000 ? 2u : 0u);
    if (sel == 0) continue;
    uint16_t a[4], o[4], d[4];
    for (int i = 0; i < 4; ++i) {
      const int64_t x = static_cast<int64_t>(bx) - 1 + i;
      a[i] = w.word(above, x);
      o[i] = w.word(b, x);
      d[i] = w.word(below, x);
    }
    const KernelSet& k = *w.f.kernels;
    (fixed ? k.smooth_flat_fixed : k.smooth_flat_float)[sel](a, o, d, thresholds, row + 8 * bx,
                                                             pl.pitch);
  }
}

void vertical_edges(const PlaneWalk& w, uint32_t b) {
  const bool chroma = is_chroma(w.p);
  const uint32_t col_shift = chroma ? 1 : 2;  // blocks per macroblock column: 2 or 4
  const uint32_t per_col = 1u << col_shift;
  const bool top = w.local(b) < (chroma ? 1u : 2u);
  const uint32_t qa_left = top ? 1 : 3, qc_left = top ? 0 : 2;  // across the macroblock edge
  const PlanePair& pl = w.f.planes[w.p];
  uint8_t* row = w.pixels(b);
  const uint16_t* words = w.row_words(b);
  const int32_t* vectors = w.vectors_of(b);
  auto filter = [&](uint32_t bx, uint32_t entry) {
    // The luma column whose edge bit governs this edge.
    const uint32_t luma_col = chroma ? 4 * (bx >> col_shift) + 2 * (bx & 1) : bx;
    if (edge_bit(w.f.column_edges, luma_col)) return;
    w.f.kernels->filter_edge_vertical_8(kEdgeMasks[entry], row + 8 * bx, pl.pitch);
  };
  if (!any_intra(words, w.block_cols)) {
    // Between inter blocks only the quarter boundaries whose vectors differ
    // are filtered: across the macroblock edge and in its middle.
    for (uint32_t m = 0; m < w.f.columns; ++m) {
      const uint32_t bx = m << col_shift;
      if (m > 0 &&
          vectors_differ(vectors + 8 * (m - 1) + 2 * qa_left, vectors + 8 * m + 2 * qc_left))
        filter(bx, kInterEntry);
      if (vectors_differ(vectors + 8 * m + 2 * qc_left, vectors + 8 * m + 2 * qa_left))
        filter(bx + per_col / 2, kInterEntry);
    }
    return;
  }
  uint8_t inter[kEdgeChunk], entries[kEdgeChunk];
  // Edge bx lies between blocks bx - 1 and bx.
  for (uint32_t first = 1; first < w.block_cols; first += kEdgeChunk) {
    const uint32_t n = std::min(kEdgeChunk, w.block_cols - first);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t bx = first + i;
      const uint32_t m = bx >> col_shift, j = bx & (per_col - 1);
      inter[i] = 0;
      // Between inter blocks only the edges on quarter boundaries can be
      // filtered. Quarters facing each other: across the macroblock edge the
      // left macroblock's right quarter and this one's left quarter; in the
      // middle this macroblock's left and right quarters.
      if (j == 0) {
        if (vectors_differ(vectors + 8 * (m - 1) + 2 * qa_left, vectors + 8 * m + 2 * qc_left))
          inter[i] = kInterEntry;
      } else if (j == per_col / 2) {
        if (vectors_differ(vectors + 8 * m + 2 * qc_left, vectors + 8 * m + 2 * qa_left))
          inter[i] = kInterEntry;
      }
    }
    w.f.kernels->edge_entries(words + first - 1, words + first, inter, n, entries);
    for (uint32_t i = 0; i < n; ++i) {
      if (entries[i]) filter(first + i, entries[i]);
    }
  }
}

// Edge along the top of block row b (b > 0): filtered, or recorded as a seam.
// Each 16-pixel piece (two per luma macroblock column, one per chroma) gets a
// mask byte: the entry of its left 8 columns in the low nibble, of its right
// 8 columns in the high one.
void horizontal_edges(const PlaneWalk& w, uint32_t b, uint8_t* seam_record) {
  const bool chroma = is_chroma(w.p);
  const uint32_t luma_row = chroma ? (b / 2) * 4 + 2 * (b % 2) : b;
  const bool off = (w.f.frame_flags & MB_NO_HORIZONTAL_EDGES) || edge_bit(w.f.row_edges, luma_row);
  const PlanePair& pl = w.f.planes[w.p];
  uint8_t* p = w.pixels(b) - static_cast<ptrdiff_t>(2) * pl.pitch;
  const uint32_t pieces = chroma ? 1 : 2;
  const uint32_t per_col = chroma ? 2 : 4;
  const uint32_t cols = w.f.columns;
  const uint16_t* up = off ? nullptr : w.row_words(b - 1);
  const uint16_t* own = w.row_words(b);
  const uint32_t lb = w.local(b);
  const bool mb_top = lb == 0;
  const bool quarter_boundary = mb_top || lb == per_col / 2;
  // Between inter blocks an edge off the quarter boundaries is never filtered:
  // such a row with no intra block on either side has nothing to do.
  const bool intra = !off && any_intra(up, own, w.block_cols);
  if (!seam_record) {
    if (off) return;
    if (!quarter_boundary && !intra) return;
  }
  // At the macroblock top the upper macroblock's bottom quarter faces this
  // one's top quarter; in the middle this macroblock's top and bottom quarters.
  auto inter_entry = [&](uint32_t m, uint32_t right) -> uint8_t {
    if (!quarter_boundary) return 0;
    const int32_t* va = mb_top ? w.vector(b - 1, m, 2 + right) : w.vector(b, m, right);
    const int32_t* vc = mb_top ? w.vector(b, m, right) : w.vector(b, m, 2 + right);
    return vectors_differ(va, vc) ? kInterEntry : 0;
  };
  if (!seam_record && !intra) {
    // A quarter boundary between inter blocks: each piece faces one pair of
    // quarters (luma), or the piece spans both (chroma).
    for (uint32_t m = 0; m < cols; ++m) {
      const uint8_t e0 = inter_entry(m, 0), e1 = inter_entry(m, 1);
      if (chroma) {
        if (e0 | e1) {
          w.f.kernels->filter_edge_horizontal_16(p + 16 * m, pl.pitch, kEdgeMasks[e0],
                                                 kEdgeMasks[e1]);
        }
        continue;
      }
      if (e0) {
        w.f.kernels->filter_edge_horizontal_16(p + 32 * m, pl.pitch, kEdgeMasks[e0],
                                               kEdgeMasks[e0]);
      }
      if (e1) {
        w.f.kernels->filter_edge_horizontal_16(p + 32 * m + 16, pl.pitch, kEdgeMasks[e1],
                                               kEdgeMasks[e1]);
      }
    }
    return;
  }
  constexpr uint32_t kChunkColumns = kEdgeChunk / 4;
  uint8_t inter[kEdgeChunk], entries[kEdgeChunk] = {};
  for (uint32_t m0 = 0; m0 < cols; m0 += kChunkColumns) {
    const uint32_t mn = std::min(kChunkColumns, cols - m0);
    if (!off) {
      for (uint32_t m = m0; m < m0 + mn; ++m) {
        for (uint32_t right = 0; right < 2; ++right) {
          const uint8_t e = inter_entry(m, right);
          // Luma: the quarter's two blocks; chroma: its one block.
          const uint32_t at = per_col * (m - m0) + (chroma ? right : 2 * right);
          inter[at] = e;
          if (!chroma) inter[at + 1] = e;
        }
      }
      if (intra) {
        w.f.kernels->edge_entries(up + per_col * m0, own + per_col * m0, inter, per_col * mn,
                                  entries);
      } else {
        std::memcpy(entries, inter, per_col * mn);
      }
    }
    for (uint32_t m = m0; m < m0 + mn; ++m) {
      for (uint32_t piece = 0; piece < pieces; ++piece) {
        const uint32_t at = per_col * (m - m0) + 2 * piece;
        const uint32_t byte = entries[at] | (entries[at + 1] << 4);
        if (seam_record) {
          const uint32_t pos = chroma ? 4 + 2 * cols + 2 * m + (w.p - 1) : 4 + 2 * m + piece;
          seam_record[pos] = static_cast<uint8_t>(byte);
          continue;
        }
        if (byte) {
          w.f.kernels->filter_edge_horizontal_16(p + (chroma ? 16 * m : 32 * m + 16 * piece),
                                                 pl.pitch, kEdgeMasks[byte & 15],
                                                 kEdgeMasks[byte >> 4]);
        }
      }
    }
  }
  if (seam_record) {
    // The pending word: the record's size in bytes once anything is in it.
    const uint32_t pending = 4 * cols;
    std::memcpy(seam_record, &pending, 4);
  }
}

}  // namespace

void deblock_rows(const FrameInfo& f, const DeblockRows& rows, const OwnedRows& owned,
                  uint8_t* seam_record) {
  const bool fixed = (f.frame_flags & MB_INTEGER_MODE) != 0;
  const bool vertical = (f.frame_flags & MB_NO_VERTICAL_EDGES) == 0;
  for (uint32_t p = 0; p < 4; ++p) {
    if (!f.planes[p].dst || (p == kPlaneA && !f.has_alpha)) continue;
    const PlaneWalk w(f, rows, p);
    const uint32_t shift = is_chroma(p) ? 1 : 0;
    const uint32_t own_begin = owned.begin >> shift, own_end = owned.end >> shift;
    // Block rows made ready: the bottom one of the row above, then this row's
    // but its bottom one, which waits for the next row (unless final).
    uint32_t ready[5];
    uint32_t n = 0;
    if (rows.above) ready[n++] = w.first_row - 1;
    const uint32_t last = rows.final ? w.per_mb : w.per_mb - 1;
    for (uint32_t i = 0; i < last; ++i) ready[n++] = w.first_row + i;
    auto owns = [&](uint32_t b) { return 8 * b >= own_begin && 8 * b + 8 <= own_end; };
    for (uint32_t i = 0; i < n; ++i) {
      if (owns(ready[i])) smooth_row(w, ready[i], f.thresholds, fixed);
    }
    if (p == kPlaneA) continue;
    if (vertical) {
      for (uint32_t i = 0; i < n; ++i) {
        if (owns(ready[i])) vertical_edges(w, ready[i]);
      }
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t b = ready[i];
      if (b == 0 || !owns(b)) continue;
      if (owns(b - 1)) {
        horizontal_edges(w, b, nullptr);
      } else if (seam_record && 8 * b == own_begin) {
        horizontal_edges(w, b, seam_record);
      }
    }
  }
}

}  // namespace lumo::gen2
