/*
 * Turns per-block change maps into a few covering rectangles and manages the two maps a
 * first-generation handle alternates between. find_changed_rects shrinks the map to its bounding
 * box, then keeps applying the middle cut that saves the most area; scale_rects maps the block
 * rectangles onto the shown picture. At frame start the output map is cleared and the decoder
 * marks it. At frame end publish_change_map hands it to get_rects and swaps in the other map.
 * get_rects caches its rectangles until the next publish resets rect_count to -1.
 */
#include "core/changed_rects.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "lumo/lumo_convert.h"

namespace lumo {
namespace {

// A box is empty when c0 == c1 or r0 == r1; the area product is taken in 64 bits.
struct Box {  // in blocks: columns [c0, c1), rows [r0, r1)
  uint32_t c0, r0, c1, r1;
  uint64_t area() const { return static_cast<uint64_t>(c1 - c0) * (r1 - r0); }
};

bool row_marked(const ChangeMap& m, uint32_t row, uint32_t c0, uint32_t c1) {
  const uint8_t* p = m.blocks + static_cast<size_t>(row) * m.pitch;
  for (uint32_t c = c0; c < c1; ++c) {
    if (p[c]) return true;
  }
  return false;
}

bool column_marked(const ChangeMap& m, uint32_t col, uint32_t r0, uint32_t r1) {
  for (uint32_t r = r0; r < r1; ++r) {
    if (m.blocks[static_cast<size_t>(r) * m.pitch + col]) return true;
  }
  return false;
}

// Shrinks `b` to the bounding box of its marked blocks; false when it has none.
bool shrink(const ChangeMap& m, Box* b) {
  // Rows are trimmed first, so the column scans only look at rows between the first and last
  // marked ones.
  uint32_t r0 = b->r0, r1 = b->r1;
  while (r0 < r1 && !row_marked(m, r0, b->c0, b->c1)) ++r0;
  if (r0 == r1) return false;
  while (!row_marked(m, r1 - 1, b->c0, b->c1)) --r1;
  uint32_t c0 = b->c0, c1 = b->c1;
  while (!column_marked(m, c0, r0, r1)) ++c0;
  while (!column_marked(m, c1 - 1, r0, r1)) --c1;
  *b = Box{c0, r0, c1, r1};
  return true;
}

struct Split {
  uint64_t saving = 0;
  Box part[2]{};
  bool has[2]{};
};

// Cuts at the middle rounded up to a whole block; `vertical` cuts the columns.
Split split_at_middle(const ChangeMap& m, const Box& b, bool vertical) {
  Split s;
  const uint32_t lo = vertical ? b.c0 : b.r0, hi = vertical ? b.c1 : b.r1;
  // In pixels the cut lies at (size / 2 + 15) rounded down to 16.
  const uint32_t cut = lo + ((hi - lo) * 16 / 2 + 15) / 16;
  s.part[0] = s.part[1] = b;
  if (vertical) {
    s.part[0].c1 = cut;
    s.part[1].c0 = cut;
  } else {
    s.part[0].r1 = cut;
    s.part[1].r0 = cut;
  }
  uint64_t kept = 0;
  for (int i = 0; i < 2; ++i) {
    s.has[i] = shrink(m, &s.part[i]);
    if (s.has[i]) kept += s.part[i].area();
  }
  // The saving is the area that the two shrunk parts drop from b; a part with no marks adds
  // nothing to kept.
  s.saving = b.area() - kept;
  return s;
}

// A box one block wide and one block tall gets no cut and a saving of zero, so it is never picked.
// When both cuts save the same, the column cut wins.
Split best_split(const ChangeMap& m, const Box& b) {
  Split best;
  if (b.c1 - b.c0 >= 2) best = split_at_middle(m, b, true);
  if (b.r1 - b.r0 >= 2) {
    const Split across = split_at_middle(m, b, false);
    if (across.saving > best.saving) best = across;
  }
  return best;
}

}  // namespace

uint32_t find_changed_rects(const ChangeMap& map, bool refine, LumoRect* out) {
  Box boxes[kMaxRects];
  Split splits[kMaxRects];
  Box whole{0, 0, map.columns, map.rows};
  if (map.columns == 0 || map.rows == 0 || !shrink(map, &whole)) return 0;
  boxes[0] = whole;
  uint32_t n = 1;
  if (refine) {
    splits[0] = best_split(map, boxes[0]);
    // Greedy: each round splits the box whose stored split saves the most, taking the lowest index
    // on ties. It stops when kMaxRects boxes exist or no split saves any area.
    while (n < kMaxRects) {
      uint32_t pick = n;
      for (uint32_t i = 0; i < n; ++i) {
        if (splits[i].saving > 0 && (pick == n || splits[i].saving > splits[pick].saving)) pick = i;
      }
      if (pick == n) break;
      const Split s = splits[pick];
      // Both halves of a bounding box hold marks; keep only parts that do.
      if (s.has[0]) {
        // The first part replaces the picked box in place and the second is appended, so only the
        // changed slots get their best split recomputed.
        boxes[pick] = s.part[0];
        splits[pick] = best_split(map, boxes[pick]);
        if (s.has[1]) {
          boxes[n] = s.part[1];
          splits[n] = best_split(map, boxes[n]);
          ++n;
        }
      } else {
        boxes[pick] = s.part[1];
        splits[pick] = best_split(map, boxes[pick]);
      }
    }
  }
  // The key packs r0 above c0, giving top-to-bottom, then left-to-right order.
  std::stable_sort(boxes, boxes + n, [](const Box& a, const Box& b) {
    return (static_cast<uint64_t>(a.r0) << 32 | a.c0) < (static_cast<uint64_t>(b.r0) << 32 | b.c0);
  });
  for (uint32_t i = 0; i < n; ++i) {
    // Blocks become pixels: columns [2, 5) and rows [1, 3) give x 32, y 16, width 48, height 32.
    out[i] =
        LumoRect{static_cast<int32_t>(boxes[i].c0 * 16), static_cast<int32_t>(boxes[i].r0 * 16),
                 static_cast<int32_t>((boxes[i].c1 - boxes[i].c0) * 16),
                 static_cast<int32_t>((boxes[i].r1 - boxes[i].r0) * 16)};
  }
  return n;
}

void scale_rects(LumoRect* rects, uint32_t count, uint32_t copy_flags, uint32_t shown_width,
                 uint32_t shown_height) {
  const uint32_t mode = COPY_MODE_OF(copy_flags);
  const bool wide = mode == COPY_MODE_WIDTH_DOUBLED || mode == COPY_MODE_BOTH_DOUBLED ||
                    mode == COPY_MODE_BOTH_INTERLACED;
  const bool tall = mode == COPY_MODE_HEIGHT_DOUBLED || mode == COPY_MODE_HEIGHT_INTERLACED ||
                    mode == COPY_MODE_BOTH_DOUBLED || mode == COPY_MODE_BOTH_INTERLACED;
  for (uint32_t i = 0; i < count; ++i) {
    LumoRect& r = rects[i];
    if (wide) {
      r.x *= 2;
      r.width *= 2;
    }
    if (tall) {
      r.y *= 2;
      r.height *= 2;
    }
    // Clipping: with shown_width 100, x 96 and width 16, the width becomes 4; a rectangle starting
    // beyond the shown edge gets width 0.
    r.width = static_cast<int32_t>(
        std::clamp<int64_t>(r.width, 0, static_cast<int64_t>(shown_width) - r.x));
    r.height = static_cast<int32_t>(
        std::clamp<int64_t>(r.height, 0, static_cast<int64_t>(shown_height) - r.y));
  }
}

namespace {

uint8_t* new_map(HandleState* h) {
  // One zero byte follows the blocks; the block is a whole number of 32 bytes.
  const size_t bytes = (static_cast<size_t>(h->decode.map_size) + 47) & ~size_t{31};
  auto* map = static_cast<uint8_t*>(LUMO_ALLOC(bytes));
  if (map) std::memset(map, 0, bytes);
  return map;
}

}  // namespace

bool ensure_change_maps(HandleState* h) {
  if (h->decode.output_map) return true;
  if (h->decode.map_size == 0) return false;
  uint8_t* first = new_map(h);
  uint8_t* second = first ? new_map(h) : nullptr;
  // Either both maps exist or neither does; the statistics count map_size + 16 bytes per map.
  if (!second) {
    lumo_free(first);
    return false;
  }
  h->decode.output_map = first;
  h->decode.second_map = second;
  h->stats.bytes_allocated += 2 * (static_cast<uint64_t>(h->decode.map_size) + 16);
  // The planes held nothing known before this frame: it is shown whole.
  h->decode.map_fresh = true;
  return true;
}

void start_change_map(HandleState* h) {
  if (!ensure_change_maps(h)) return;
  // Never the published map: that one may still be copied or turned into
  // rectangles while this frame decodes.
  std::memset(h->decode.output_map, 0, h->decode.map_size);
}

void publish_change_map(HandleState* h) {
  if (!h->decode.output_map) return;
  // frame_skipped: the picture published last was never shown, so its
  // changes must be shown with this one.
  const bool unshown = h->timing.frame_skipped != 0;
  // Leaving no published map makes get_rects report the whole picture.
  if (h->decode.map_fresh || (unshown && !h->decode.published_map)) {
    h->decode.published_map = nullptr;  // the whole picture
  } else {
    if (unshown) {
      // OR-ing in the unshown frame's marks keeps its changes covered by this frame's rectangles.
      for (uint32_t i = 0; i < h->decode.map_size; ++i)
        h->decode.output_map[i] |= h->decode.published_map[i];
    }
    h->decode.published_map = h->decode.output_map;
  }
  h->decode.map_fresh = false;
  // -1 marks the cached rectangles stale, so get_rects recomputes them from the new published map.
  h->decode.rect_count = -1;
  // After the swap, the published map sits in second_map, and the next frame start clears the
  // other one.
  std::swap(h->decode.output_map, h->decode.second_map);
}

uint32_t get_rects(HandleState* h, uint32_t copy_flags) {
  if (copy_flags & kRectsNone) return 0;
  // A skipped copy reports no rectangles unless the call or the handle asks for no skipping.
  if (!((copy_flags | h->flags) & COPY_NO_SKIP) && h->timing.copy_decision == kCopySkipped)
    return 0;
  const LumoRect whole{0, 0, static_cast<int32_t>(h->width), static_cast<int32_t>(h->height)};
  if (is_second_generation(h)) {
    h->decode.rects[0] = whole;
    return 1;
  }
  if (!h->decode.published_map) {
    h->decode.rects[0] = whole;
    return 1;
  }
  if (h->decode.rect_count < 0) {
    // Columns and rows round the file size up to whole blocks: a file width of 100 gives 7
    // columns.
    const ChangeMap map{h->decode.published_map, h->decode.map_row_length,
                        (h->file.file_width + 15) / 16, (h->file.file_height + 15) / 16};
    uint32_t n = find_changed_rects(map, !(copy_flags & kRectsNoRefine), h->decode.rects);
    // Before any copy the handle's own scaling mode applies.
    scale_rects(h->decode.rects, n, h->decode.copy_flags_used | (h->flags & COPY_MODE), h->width,
                h->height);
    h->decode.rect_count = static_cast<int32_t>(n);
  }
  return static_cast<uint32_t>(h->decode.rect_count);
}

}  // namespace lumo

extern "C" uint32_t lumo_get_rects(HLUMO h, uint32_t copy_flags) {
  return h ? lumo::get_rects(lumo::state_of(h), copy_flags) : 0;
}

// The array holds the rectangles filled by the last lumo_get_rects; only as many entries as that
// call returned are meaningful.
extern "C" const LumoRect* lumo_rect_list(HLUMO h) {
  return h ? lumo::state_of(h)->decode.rects : nullptr;
}
