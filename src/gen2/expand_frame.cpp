// Frame driver: edge arrays, slice positions, the macroblock row walk with its
// half-row and overlap-row rules, and the deblocking pass one row behind.
#include <algorithm>
#include <cstring>

#include "gen2/code_primitives.h"
#include "gen2/deblock.h"
#include "gen2/float_mode.h"
#include "gen2/frame_driver.h"
#include "gen2/gen2_decoder.h"
#include "gen2/kernels/kernels.h"
#include "gen2/macroblock.h"
#include "gen2/target_set.h"

namespace lumo::gen2 {
namespace {

constexpr uint32_t kMaxEdgeBytes = (32768 / 8 + 7) / 8 + 1;

// Word at byte `offset` of the record, bytes beyond its end read as 0.
uint32_t record_word(const uint8_t* record, size_t size, size_t offset) {
  if (offset >= size) return 0;
  return load_word_checked(record + offset, record + size);
}

struct RowBuffers {
  int32_t* mv[2];
  uint8_t* q[2];
  uint16_t* words[2][4];
};

size_t row_buffer_bytes(uint32_t columns) {
  const size_t mv = size_t{8} * columns * sizeof(int32_t);
  const size_t q = size_t{2} * (columns + 1);
  const size_t words = (size_t{16} * 2 + 4 * 2) * columns * sizeof(uint16_t);
  return 2 * (mv + q + words) + 256;  // room for aligning each piece
}

RowBuffers carve_rows(uint8_t* block, uint32_t columns) {
  RowBuffers b{};
  auto take = [&](size_t bytes) {
    uint8_t* p = block;
    block += (bytes + 15) & ~size_t{15};
    return p;
  };
  for (int i = 0; i < 2; ++i) {
    b.mv[i] = reinterpret_cast<int32_t*>(take(size_t{8} * columns * sizeof(int32_t)));
    for (uint32_t p = 0; p < 4; ++p) {
      const size_t n = (is_chroma(p) ? 4u : 16u) * size_t{columns};
      b.words[i][p] = reinterpret_cast<uint16_t*>(take(n * sizeof(uint16_t)));
    }
    b.q[i] = take(size_t{2} * (columns + 1));
  }
  return b;
}

void reset_row_state(RowState& row) {
  static constexpr uint8_t kTypeList[4] = {MB_MOTION, MB_MOTION_RESIDUAL, MB_SKIP, MB_INTRA};
  std::memcpy(row.types, kTypeList, 4);
  std::memset(row.float_q, 8, sizeof row.float_q);
  std::memset(row.pattern, 0, sizeof row.pattern);
}

// The reference rows a macroblock kPrefetchAhead columns on is likely to read
// (its vectors are still unknown: the co-located area and the rows the
// filters reach) are asked into the cache while the macroblocks before it
// decode. Each plane row lies in its own page, which the processor's own
// stream detection does not follow across a macroblock row.
constexpr uint32_t kPrefetchAhead = 2;

// Kept out of interprocedural analysis: to GCC a function that only
// prefetches looks free of effects, and it drops the calls.
#if defined(__GNUC__) && !defined(__clang__)
#define LUMO_GEN2_KEEP_CALLS [[gnu::noipa]]
#else
#define LUMO_GEN2_KEEP_CALLS
#endif
LUMO_GEN2_KEEP_CALLS void prefetch_reference(const FrameInfo& f, uint32_t x, uint32_t y) {
  for (uint32_t p = 0; p < 4; ++p) {
    const PlanePair& pl = f.planes[p];
    if (!pl.ref) continue;
    const bool chroma = is_chroma(p);
    const uint32_t px = chroma ? x / 2 : x;
    const uint32_t py = chroma ? y / 2 : y;
    const uint32_t rows = chroma ? 16 : 32;
    const uint32_t plane_rows = chroma ? f.height / 2 : f.height;
    const uint32_t top = py >= 4 ? py - 4 : 0;
    const uint32_t bottom = std::min(py + rows + 4, plane_rows);
    const uint8_t* at = pl.ref + static_cast<ptrdiff_t>(top) * pl.pitch + px;
    // Each row's cache line holding the block's last pixel; when the line
    // before the block holds it too, the macroblock before has asked for it.
    const uintptr_t last = reinterpret_cast<uintptr_t>(at) + (chroma ? 15 : 31);
    if ((last >> 6) == ((reinterpret_cast<uintptr_t>(at) - 1) >> 6)) continue;
    at += chroma ? 15 : 31;
    for (uint32_t r = top; r < bottom; ++r, at += pl.pitch) __builtin_prefetch(at);
  }
}

// Claims slices [from, to] in order; the first one taken already, else
// kMaxSlices (whoever took it also took every later one: other threads take
// slices from the top).
uint32_t claim_slices(const SliceTable* slices, uint32_t from, uint32_t to) {
  for (uint32_t s = from; s <= to; ++s) {
    if (!claim_slice(slices, s)) return s;
  }
  return kMaxSlices;
}

struct CallRow {
  uint32_t y;
  uint32_t flags;
  bool slice_end;  // last row of its slice: the stream is word-aligned after it
  uint32_t slice;
};

}  // namespace

uint32_t expand_frame(FrameBuffers* fb, const uint8_t* record, uint32_t has_alpha,
                      uint32_t keyframe, const uint8_t* record_end, const SliceTable* slices,
                      uint32_t selector, uint8_t* seam_records, void* gpu) {
  if (gpu) return 0;
  decode_slice_range(fb, record, has_alpha, keyframe, record_end, slices, selector, seam_records,
                     nullptr);
  return 1;
}

void decode_slice_range(FrameBuffers* fb, const uint8_t* record, uint32_t has_alpha,
                        uint32_t keyframe, const uint8_t* record_end, const SliceTable* slices,
                        uint32_t selector, uint8_t* seam_records, uint64_t* slice_ends) {
  if (!fb || !record || !slices || record_end < record) return;
  const uint32_t slice_count = std::clamp<uint32_t>(slices->slice_count, 1, kMaxSlices);
  const uint32_t first = selector & 15u;
  if (first >= slice_count) return;
  const uint32_t count = std::min((selector >> 4) & 15u, slice_count - first);
  if (count == 0) return;

  FrameInfo f;
  f.kernels = &kernel_table();
  const TargetSets sets = target_sets(*fb);
  f.width = fb->y_width;
  f.height = fb->y_height;
  if (f.width < 32 || f.height < 16 || f.width % 32 || f.height % 16 || f.width >= 32768 + 32 ||
      f.height > 32768) {
    return;
  }
  f.columns = f.width / 32;
  f.has_alpha = has_alpha != 0;
  f.keyframe = keyframe != 0;
  for (uint32_t p = 0; p < 4; ++p) {
    const LumoPlane& d = fb->planes[sets.dst][p];
    const LumoPlane& r = fb->planes[sets.ref][p];
    if (p == kPlaneA && !f.has_alpha) continue;
    f.planes[p].dst = (d.allocated && d.buffer) ? d.buffer : nullptr;
    f.planes[p].ref = (r.allocated && r.buffer) ? r.buffer : nullptr;
    f.planes[p].pitch = static_cast<int32_t>(d.pitch);
  }
  if (!f.planes[kPlaneY].dst || !f.planes[kPlaneU].dst || !f.planes[kPlaneV].dst) return;

  const size_t size = static_cast<size_t>(record_end - record);
  f.frame_flags = record_word(record, size, 0);
  const FloatModeGuard float_mode((f.frame_flags & MB_INTEGER_MODE) == 0);
  const int16_t threshold = static_cast<int16_t>((f.frame_flags & 0xFFu) * 8);
  for (int16_t& t : f.thresholds) t = threshold;

  // Edge arrays, at the start of slice 0's stream.
  uint8_t row_edges[kMaxEdgeBytes] = {};
  uint8_t column_edges[kMaxEdgeBytes] = {};
  f.row_edges = row_edges;
  f.column_edges = column_edges;
  BitReader reader;
  const size_t slice0 = slice_count <= 2 ? 8 : 4 * size_t{slice_count};
  bit_reader_init(reader, record + std::min(slice0, size), record_end);
  if (f.frame_flags & kFrameEdgeArraysCoded) {
    if (!(f.frame_flags & MB_NO_HORIZONTAL_EDGES))
      read_bit_array(reader, f.height / 8 - 1, row_edges);
    if (!(f.frame_flags & MB_NO_VERTICAL_EDGES))
      read_bit_array(reader, f.width / 8 - 1, column_edges);
  }
  if (first > 0) {
    const size_t offset = record_word(record, size, 4 * size_t{first});
    bit_reader_init(reader, record + std::min(offset, size), record_end);
  }

  // The rows of this call.
  CallRow rows[(32768 / 32) + 1];
  uint32_t n_rows = 0;
  const uint32_t start_y = first == 0 ? 0 : slices->end_row[first - 1];
  uint32_t slice_start = start_y;
  for (uint32_t s = first; s < first + count; ++s) {
    const uint32_t end = std::min(slices->end_row[s], f.height);
    for (uint32_t y = slice_start; y < end; y += 32) {
      uint32_t flags = 0;
      if (y == 0) {
        flags |= MB_PICTURE_TOP;
      } else if (y == slice_start) {
        flags |= MB_SLICE_TOP;
      }
      if (n_rows == 0 && first > 0) flags |= MB_BOTTOM_HALF_ONLY;
      rows[n_rows++] = CallRow{y, flags, false, s};
    }
    if (n_rows) rows[n_rows - 1].slice_end = true;
    slice_start = std::max(slice_start, slices->end_row[s]);
  }
  // The overlap row: the top half of the next slice's first row.
  const bool overlap = n_rows > 0 && first + count < slice_count && slice_start < f.height;
  if (overlap)
    rows[n_rows++] = CallRow{slice_start, MB_TOP_HALF_ONLY | MB_SLICE_TOP, false, first + count};

  OwnedRows owned;
  owned.begin = first == 0 ? 0 : std::min(start_y + 16, f.height);
  owned.end = overlap ? std::min(slice_start + 16, f.height) : f.height;
  uint8_t* seam = nullptr;
  if (first > 0 && seam_records && slices->seam_record_size >= 4 + 4 * f.columns) {
    seam = seam_records + static_cast<size_t>(first - 1) * slices->seam_record_size;
  }

  // Row state, on the stack and sized from the width.
  const size_t bytes = row_buffer_bytes(f.columns);
  uint8_t* block = static_cast<uint8_t*>(__builtin_alloca(bytes));
  std::memset(block, 0, bytes);
  const RowBuffers buf = carve_rows(
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15}),
      f.columns);
  RowState row;
  int cur = 0;
  auto bind = [&](int c) {
    row.mv_cur = buf.mv[c];
    row.mv_above = buf.mv[c ^ 1];
    row.q_cur = buf.q[c];
    row.q_above = buf.q[c ^ 1];
    for (uint32_t p = 0; p < 4; ++p) {
      const uint32_t stride = (is_chroma(p) ? 2u : 4u) * f.columns;
      row.words_cur.plane[p] = buf.words[c][p];
      row.words_cur.stride[p] = stride;
      row.words_above.plane[p] = buf.words[c ^ 1][p];
      row.words_above.stride[p] = stride;
    }
  };
  bind(cur);

  const uint32_t base_flags =
      (f.frame_flags & kFrameFlagsCopied) | (f.keyframe ? static_cast<uint32_t>(MB_KEYFRAME) : 0u);
  bool below_half = false;
  uint32_t claimed_to = first;  // slices [first, claimed_to) are this call's
  for (uint32_t i = 0; i < n_rows; ++i) {
    if (!(rows[i].flags & MB_TOP_HALF_ONLY) && rows[i].slice >= claimed_to) {
      const uint32_t taken = claim_slices(slices, claimed_to, rows[i].slice);
      if (taken < kMaxSlices) {
        // Another thread decodes from here on: this call ends like a range
        // that stops before this slice, with the top half of its first row.
        if (i == 0) return;
        const size_t at = reinterpret_cast<uintptr_t>(reader.next_word) -
                          reinterpret_cast<uintptr_t>(record) - reader.bit_count / 8;
        if (at != record_word(record, size, 4 * size_t{taken})) slices->claims->redo[first] = count;
        rows[i].flags |= MB_TOP_HALF_ONLY;
        rows[i].slice_end = false;
        n_rows = i + 1;
        owned.end = std::min(rows[i].y + 16, f.height);
      }
      claimed_to = rows[i].slice + 1;
    }
    uint32_t flags = base_flags | rows[i].flags;
    const uint32_t y = rows[i].y;
    if (below_half) flags |= MB_BELOW_HALF_ROW;
    if (y + 32 >= f.height) flags |= MB_LAST_ROW;
    if (y + 32 > f.height) flags |= MB_BOTTOM_OUTSIDE;
    reset_row_state(row);
    uint8_t q_intra = 16, q_inter = 16;
    if (!first_row(flags)) {
      q_intra = row.q_above[0];
      q_inter = row.q_above[1];
    }
    for (uint32_t c = 0; c < f.columns; ++c) {
      const uint32_t x = 32 * c;
      uint32_t mb_flags = flags;
      if (c == 0) mb_flags |= MB_LEFT_EDGE;
      if (c == 1) mb_flags |= MB_SECOND_COLUMN;
      if (x + 32 >= f.width) mb_flags |= MB_RIGHT_EDGE;
      row.q_cur[2 * c] = q_intra;
      row.q_cur[2 * c + 1] = q_inter;
      if (!f.keyframe && c + kPrefetchAhead < f.columns)
        prefetch_reference(f, x + 32 * kPrefetchAhead, y);
      const MbContext m{&reader, &f, &row, mb_flags, c, x, y};
      decode_macroblock(m);
      q_intra = row.q_cur[2 * c];
      q_inter = row.q_cur[2 * c + 1];
      if (!first_row(flags)) {
        q_intra = static_cast<uint8_t>(med3(q_intra, row.q_above[2 * c], row.q_above[2 * c + 2]));
        q_inter =
            static_cast<uint8_t>(med3(q_inter, row.q_above[2 * c + 1], row.q_above[2 * c + 3]));
      }
    }
    DeblockRows dr;
    if (i > 0) {
      dr.above = &row.words_above;
      dr.mv_above = row.mv_above;
    }
    dr.current = &row.words_cur;
    dr.mv_current = row.mv_cur;
    dr.y = y;
    dr.final = i + 1 == n_rows;
    deblock_rows(f, dr, owned, seam);

    below_half = (flags & MB_BOTTOM_HALF_ONLY) != 0;
    cur ^= 1;
    bind(cur);
    if (rows[i].slice_end) {
      align_to_word(reader);
      if (slice_ends) {
        slice_ends[rows[i].slice] = reinterpret_cast<uintptr_t>(reader.next_word) -
                                    reinterpret_cast<uintptr_t>(record) - reader.bit_count / 8;
      }
    }
  }
  return;
}

// The kernel table is built once per process on first use; an open only
// makes sure that happens before any decoding thread starts.
void install_kernels(uint32_t /*cpu_features*/) { kernel_table(); }

}  // namespace lumo::gen2
