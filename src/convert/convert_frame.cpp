#include <algorithm>
#include <cstring>

#include "convert/convert.h"
#include "convert/copy_engine.h"
#include "convert/row_kernels.h"

namespace lumo {
namespace {

// Chroma row read under grey-scale: serves runs of up to kGreyRun pixels.
constexpr uint32_t kGreyBytes = 256;
constexpr uint32_t kGreyRun = 2 * kGreyBytes - 2;
struct GreyRow {
  uint8_t bytes[kGreyBytes];
};
constexpr GreyRow make_grey_row() {
  GreyRow g{};
  for (auto& b : g.bytes) b = 128;
  return g;
}
constexpr GreyRow kGrey = make_grey_row();

// Pixels converted at a time when the result has to be repacked or doubled.
constexpr uint32_t kPiece = 128;

struct Inputs {
  const LumoPlane* y;
  const LumoPlane* cr;
  const LumoPlane* cb;
  const LumoPlane* a;  // null when no alpha input is read
  bool grey;
};

class RowWriter {
 public:
  RowWriter(const ConverterSet& cs, const RowKernels& k) : cs_(cs), k_(k) {}

  // Converts pixels [x0, x0 + n) of one source row into the destination row.
  void run(const Inputs& in, uint32_t row, uint32_t x0, uint32_t n, uint32_t dither_row,
           uint8_t* dest_row) const {
    const uint32_t limit = in.grey ? kGreyRun : n;
    while (n > 0) {
      const uint32_t m = std::min(n, limit);
      RowIn r;
      r.y = in.y->buffer + static_cast<size_t>(row) * in.y->pitch + x0;
      if (in.grey) {
        r.cr = r.cb = kGrey.bytes;
      } else {
        r.cr = in.cr->buffer + static_cast<size_t>(row / 2) * in.cr->pitch + x0 / 2;
        r.cb = in.cb->buffer + static_cast<size_t>(row / 2) * in.cb->pitch + x0 / 2;
      }
      r.a = in.a ? in.a->buffer + static_cast<size_t>(row) * in.a->pitch + x0 : nullptr;
      r.x0 = x0;
      r.n = m;
      r.dither_row = dither_row;
      piece(r, dest_row + static_cast<size_t>(x0) * cs_.dest_bytes);
      x0 += m;
      n -= m;
    }
  }

 private:
  RowKernel kernel() const {
    switch (cs_.kind) {
      case RowKind::kRgb16:
        return k_.rgb16;
      case RowKind::kRgb8:
        return k_.rgb8;
      case RowKind::kYuv:
        return k_.yuv;
      case RowKind::kFull32:
        return k_.full32;
      default:
        return k_.rgb32;
    }
  }

  void piece(const RowIn& r, uint8_t* dst) const {
    if (cs_.kind == RowKind::kYuv && cs_.double_width) return yuv_doubled(r, dst);
    if (cs_.kind != RowKind::kRgb24 && !cs_.double_width) return kernel()(r, dst, cs_.layout);
    // Through the row buffer: 24-bit is converted as 32-bit and packed, and
    // doubling repeats every converted pixel.
    alignas(32) uint8_t buf[kPiece * 4];
    alignas(32) uint8_t packed[kPiece * 4];
    const uint32_t bpp = cs_.layout.bytes;
    for (uint32_t done = 0; done < r.n; done += kPiece) {
      RowIn p = r;
      p.n = std::min(kPiece, r.n - done);
      p.x0 = r.x0 + done;
      p.y += done;
      p.cr += ((r.x0 & 1) + done) / 2;
      p.cb += ((r.x0 & 1) + done) / 2;
      if (p.a) p.a += done;
      const uint8_t* px = buf;
      if (cs_.kind == RowKind::kRgb24) {
        PixelLayout l32 = cs_.layout;
        l32.bytes = 4;
        k_.rgb32(p, buf, l32);
        for (uint32_t i = 0; i < p.n; ++i) std::memcpy(packed + 3 * i, buf + 4 * i, 3);
        px = packed;
      } else {
        kernel()(p, buf, cs_.layout);
      }
      uint8_t* d = dst + static_cast<size_t>(done) * cs_.dest_bytes;
      if (!cs_.double_width) {
        std::memcpy(d, px, static_cast<size_t>(p.n) * bpp);
      } else {
        for (uint32_t i = 0; i < p.n; ++i) {
          std::memcpy(d + 2 * bpp * i, px + bpp * i, bpp);
          std::memcpy(d + 2 * bpp * i + bpp, px + bpp * i, bpp);
        }
      }
    }
  }

  // Width-doubled packed YUV: every source pixel becomes a pair carrying its
  // luma twice and the chroma of its own pair. Built as a virtual row of
  // twice the width that starts on an even column.
  void yuv_doubled(const RowIn& r, uint8_t* dst) const {
    uint8_t y2[2 * kPiece], cr2[kPiece], cb2[kPiece];
    for (uint32_t done = 0; done < r.n; done += kPiece) {
      const uint32_t m = std::min(kPiece, r.n - done);
      for (uint32_t i = 0; i < m; ++i) {
        const uint32_t c = ((r.x0 & 1) + done + i) / 2;
        y2[2 * i] = y2[2 * i + 1] = r.y[done + i];
        cr2[i] = r.cr[c];
        cb2[i] = r.cb[c];
      }
      RowIn v{y2, cr2, cb2, nullptr, 0, 2 * m, r.dither_row};
      k_.yuv(v, dst + static_cast<size_t>(done) * cs_.dest_bytes, cs_.layout);
    }
  }

  const ConverterSet& cs_;
  const RowKernels& k_;
};

// Planar 4:2:0 copy: luma, then the red-difference and the blue-difference
// planes. Display modes other than none are not offered for it.
void copy_planar(const Inputs& in, const ConverterSet& cs, uint8_t* dest, int32_t pitch,
                 uint32_t dest_height, uint32_t w, uint32_t h) {
  if (pitch <= 0 || cs.row_step != 1 || cs.double_width) return;
  const size_t p = static_cast<size_t>(pitch);
  // Rows are cut at the pitch, as in every other layout.
  w = static_cast<uint32_t>(std::min<size_t>(w, p));
  const uint32_t rows = std::min(h, dest_height);
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(dest + r * p, in.y->buffer + static_cast<size_t>(r) * in.y->pitch, w);
  const size_t cp = LUMO_YV12_CHROMA_PITCH(p);
  const uint32_t plane_rows = LUMO_YV12_CHROMA_ROWS(dest_height);
  const uint32_t crows = std::min((h + 1) / 2, plane_rows);
  const uint32_t cw = (w + 1) / 2;
  uint8_t* planes[2] = {dest + p * dest_height, dest + p * dest_height + cp * plane_rows};
  const LumoPlane* src[2] = {in.cr, in.cb};
  for (int k = 0; k < 2; ++k) {
    for (uint32_t r = 0; r < crows; ++r) {
      uint8_t* d = planes[k] + r * cp;
      if (in.grey) {
        std::memset(d, 128, cw);
      } else {
        std::memcpy(d, src[k]->buffer + static_cast<size_t>(r) * src[k]->pitch, cw);
      }
    }
  }
}

}  // namespace

void shown_size(uint32_t working_flags, uint32_t width, uint32_t height, uint32_t* shown_width,
                uint32_t* shown_height) {
  const uint32_t mode = COPY_MODE_OF(working_flags);
  const bool wide = mode == COPY_MODE_WIDTH_DOUBLED || mode == COPY_MODE_BOTH_DOUBLED ||
                    mode == COPY_MODE_BOTH_INTERLACED;
  const bool tall = mode == COPY_MODE_HEIGHT_DOUBLED || mode == COPY_MODE_HEIGHT_INTERLACED ||
                    mode == COPY_MODE_BOTH_DOUBLED || mode == COPY_MODE_BOTH_INTERLACED;
  *shown_width = wide ? width * 2 : width;
  *shown_height = tall ? height * 2 : height;
}

void scaled_copy_area(const ConvertSource& src, const CopyRect* rect, uint32_t* w, uint32_t* h) {
  uint32_t shown_w = 0, shown_h = 0;
  shown_size(src.working_flags, src.width, src.height, &shown_w, &shown_h);
  *w = *h = 0;
  if (shown_w == 0 || shown_h == 0) return;
  const uint64_t rw = rect ? rect->width : shown_w;
  const uint64_t rh = rect ? rect->height : shown_h;
  *w = static_cast<uint32_t>(std::min<uint64_t>(rw * src.width / shown_w, src.width));
  *h = static_cast<uint32_t>(std::min<uint64_t>(rh * src.height / shown_h, src.height));
}

uint32_t effective_copy_flags(uint32_t flags, uint32_t working_flags, bool has_alpha) {
  flags |= working_flags & kCopyFlagsFromHandle;
  if (!has_alpha) flags &= ~static_cast<uint32_t>(COPY_SHOW_ALPHA);
  return flags;
}

bool has_alpha_plane(const FrameBuffers& fb) {
  if (fb.current_set > 1) return false;
  const LumoPlane& a = fb.planes[fb.current_set][LUMO_PLANE_ALPHA];
  return a.allocated != 0 && a.buffer != nullptr;
}

void copy_with_converter(const ConvertSource& src, const ConverterSet& cs, uint8_t* dest,
                         int32_t pitch, uint32_t dest_height, uint32_t flags,
                         const CopyRect* rect) {
  const FrameBuffers* fb = src.buffers;
  if (cs.kind == RowKind::kNone || !fb || !dest || fb->current_set > 1) return;

  uint32_t w = 0, h = 0;
  scaled_copy_area(src, rect, &w, &h);
  if (w == 0 || h == 0 || dest_height == 0) return;

  const LumoPlane* set = fb->planes[fb->current_set];
  const bool show_alpha = (flags & COPY_SHOW_ALPHA) && has_alpha_plane(*fb);
  Inputs in;
  in.y = show_alpha ? &set[LUMO_PLANE_ALPHA] : &set[LUMO_PLANE_Y];
  in.cr = &set[LUMO_PLANE_CR];
  in.cb = &set[LUMO_PLANE_CB];
  if (flags & COPY_SWAP_CHROMA) std::swap(in.cr, in.cb);
  in.a = cs.layout.alpha ? (show_alpha ? &set[LUMO_PLANE_Y] : &set[LUMO_PLANE_ALPHA]) : nullptr;
  in.grey = (flags & COPY_GRAYSCALE) != 0;
  if (!in.y->buffer || (in.a && !in.a->buffer)) return;
  if (!in.grey && (!in.cr->buffer || !in.cb->buffer)) return;

  if (cs.kind == RowKind::kPlanar) return copy_planar(in, cs, dest, pitch, dest_height, w, h);

  // A bottom-up buffer starts at its last row in memory.
  const ptrdiff_t stride = static_cast<ptrdiff_t>(pitch);
  if (stride < 0) dest -= stride * static_cast<ptrdiff_t>(dest_height - 1);
  // No row gets more than |pitch| bytes: the display mode may double the
  // width beyond what the caller sized its rows for, and a row written twice
  // (mode 4) must not overlap its copy.
  const uint64_t row_bytes =
      static_cast<uint64_t>(stride < 0 ? -static_cast<int64_t>(stride) : stride);
  const uint32_t fit = static_cast<uint32_t>(std::min<uint64_t>(w, row_bytes / cs.dest_bytes));
  if (fit == 0) return;

  const bool partial = !src.second_generation && !(flags & COPY_ALL) && src.frame_change < 75 &&
                       src.change_map != nullptr;
  const RowWriter writer(cs, row_kernels(cs.level));
  const uint32_t src_step = cs.skip_rows ? 2 : 1;
  const uint32_t rows = cs.skip_rows ? (h + 1) / 2 : h;
  const uint32_t blocks = (fit + 15) / 16;
  for (uint32_t i = 0; i < rows; ++i) {
    const uint64_t dr = static_cast<uint64_t>(i) * cs.row_step;
    if (dr >= dest_height) break;
    const uint32_t row = i * src_step;
    uint8_t* d = dest + stride * static_cast<ptrdiff_t>(dr);
    const bool twice = cs.double_rows && dr + 1 < dest_height;
    // The dither's row pattern alternates with every converted row, starting
    // with the even pattern at the top. Mode 6 converts only source rows 0,
    // 2, 4, ...: there row i takes the odd pattern when i is odd (not the
    // parity of its even source row), and its chroma is that of its own
    // source row (row / 2, as in every mode), not a chroma row held for two
    // converted rows.
    const uint32_t dither_row = i & 1;
    if (!partial) {
      writer.run(in, row, 0, fit, dither_row, d);
      if (twice) std::memcpy(d + stride, d, static_cast<size_t>(fit) * cs.dest_bytes);
      continue;
    }
    const uint8_t* map = src.change_map + static_cast<size_t>(row / 16) * src.change_map_pitch;
    for (uint32_t b = 0; b < blocks;) {
      if (!map[b]) {
        ++b;
        continue;
      }
      uint32_t e = b;
      while (e < blocks && map[e]) ++e;
      const uint32_t x0 = b * 16;
      const uint32_t n = std::min(e * 16, fit) - x0;
      writer.run(in, row, x0, n, dither_row, d);
      if (twice) {
        const size_t off = static_cast<size_t>(x0) * cs.dest_bytes;
        std::memcpy(d + stride + off, d + off, static_cast<size_t>(n) * cs.dest_bytes);
      }
      b = e;
    }
  }
}

uint32_t convert_frame(const ConvertSource& src, uint8_t* dest, int32_t pitch, uint32_t dest_height,
                       uint32_t flags, const CopyRect* rect) {
  if (!src.buffers) return flags;
  const bool alpha = has_alpha_plane(*src.buffers);
  flags = effective_copy_flags(flags, src.working_flags, alpha);
  const ConverterSet cs = select_converter(flags, alpha, lumo_cpu_features());
  copy_with_converter(src, cs, dest, pitch, dest_height, flags, rect);
  return flags;
}

}  // namespace lumo
