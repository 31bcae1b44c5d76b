/*
 * Maps copy flags, an alpha request and CPU feature bits to a ConverterSet naming the row kind,
 * the pixel layout, and how columns and rows are repeated or skipped. Full-range output is
 * considered only with SSE2 and only for types from SURFACE_XRGB32 through SURFACE_ABGR32;
 * otherwise the studio-range table is tried, which needs MMX. A rejected combination yields a
 * default ConverterSet. Once a kind is set, the kernel level and the copy mode's doubling,
 * skipping, row step and destination width are filled in.
 */
#include "convert/converter_set.h"
#include "convert/row_kernels.h"
#include "lumo/lumo_base.h"
#include "lumo/lumo_convert.h"

namespace lumo {
namespace {

// Gives each channel's bit count and the position of its lowest bit, in R, G, B, A order; kernels
// keep a channel's top bits and move them there, so RGB565 is 5, 6, 5 at shifts 11, 5, 0.
PixelLayout packed_layout(uint8_t bytes, uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t rs,
                          uint8_t gs, uint8_t bs, uint8_t as) {
  PixelLayout l;
  l.bytes = bytes;
  l.bits[0] = r;
  l.bits[1] = g;
  l.bits[2] = b;
  l.bits[3] = a;
  l.shift[0] = rs;
  l.shift[1] = gs;
  l.shift[2] = bs;
  l.shift[3] = as;
  return l;
}

// For formats with a byte per channel; red_low puts red at byte 0.
PixelLayout bytes_layout(uint8_t bytes, bool red_low, bool alpha) {
  PixelLayout l;
  l.bytes = bytes;
  l.red_low = red_low;
  l.alpha = alpha;
  return l;
}

// The studio-range candidates in their order of preference; the first that
// accepts the type decides.
bool studio_candidate(uint32_t type, bool has_alpha, ConverterSet* cs) {
  switch (type) {
    case SURFACE_ARGB32:
    case SURFACE_ABGR32:
      cs->kind = RowKind::kRgb32;
      // The ABGR order sets red_low; alpha is written only when the caller asked for it.
      cs->layout = bytes_layout(4, type == SURFACE_ABGR32, has_alpha);
      return true;
    case SURFACE_XRGB32:
    case SURFACE_XBGR32:
      cs->kind = RowKind::kRgb32;
      // X types never carry alpha, so byte 3 is written as 0.
      cs->layout = bytes_layout(4, type == SURFACE_XBGR32, false);
      return true;
    case SURFACE_BGR24:
    case SURFACE_RGB24:
      cs->kind = RowKind::kRgb24;
      cs->layout = bytes_layout(3, type == SURFACE_RGB24, false);
      return true;
    case SURFACE_ARGB4444:
      cs->kind = RowKind::kRgb16;
      // Blue in bits 0-3, green 4-7, red 8-11, alpha 12-15; alpha bits are filled only when
      // has_alpha is set.
      cs->layout = packed_layout(2, 4, 4, 4, 4, 8, 4, 0, 12);
      cs->layout.alpha = has_alpha;
      return true;
    case SURFACE_ARGB1555:
      cs->kind = RowKind::kRgb16;
      cs->layout = packed_layout(2, 5, 5, 5, 1, 10, 5, 0, 15);
      cs->layout.alpha = has_alpha;
      return true;
    case SURFACE_XRGB1555:
      cs->kind = RowKind::kRgb16;
      // No alpha field and alpha off, so bit 15 stays 0.
      cs->layout = packed_layout(2, 5, 5, 5, 0, 10, 5, 0, 0);
      return true;
    case SURFACE_RGB565:
      cs->kind = RowKind::kRgb16;
      cs->layout = packed_layout(2, 5, 6, 5, 0, 11, 5, 0, 0);
      return true;
    case SURFACE_RGB655:
      cs->kind = RowKind::kRgb16;
      cs->layout = packed_layout(2, 6, 5, 5, 0, 10, 5, 0, 0);
      return true;
    case SURFACE_RGB664:
      cs->kind = RowKind::kRgb16;
      // Red 6 bits at 10, green 6 at 4, blue 4 at 0: all 16 bits used.
      cs->layout = packed_layout(2, 6, 6, 4, 0, 10, 4, 0, 0);
      return true;
    case SURFACE_YUY2:
    case SURFACE_UYVY:
      cs->kind = RowKind::kYuv;
      cs->layout = bytes_layout(2, false, false);
      // uyvy only swaps which byte of each pair holds luma.
      cs->layout.uyvy = type == SURFACE_UYVY;
      return true;
    case SURFACE_RGB332:
      cs->kind = RowKind::kRgb8;
      // Red in bits 0-2, green 3-5, blue 6-7.
      cs->layout = packed_layout(1, 3, 3, 2, 0, 0, 3, 6, 0);
      return true;
    case SURFACE_YV12:
      cs->kind = RowKind::kPlanar;
      cs->layout = bytes_layout(1, false, false);
      return true;
    // Unknown types are rejected and select_converter returns an empty set.
    default:
      return false;
  }
}

}  // namespace

ConverterSet select_converter(uint32_t flags, bool has_alpha, uint32_t cpu_features) {
  ConverterSet cs;
  const uint32_t type = flags & COPY_SURFACE_TYPE;
  bool accepted = false;
  // A full-range request never falls back to the studio-range table.
  if (flags & COPY_FULL_RANGE) {
    if ((cpu_features & LUMO_CPU_SSE2) && type >= SURFACE_XRGB32 && type <= SURFACE_ABGR32) {
      const bool alpha_type = type == SURFACE_ARGB32 || type == SURFACE_ABGR32;
      cs.kind = RowKind::kFull32;
      // Red goes low for the BGR orders; alpha only for the A types and only when requested.
      cs.layout = bytes_layout(4, type == SURFACE_XBGR32 || type == SURFACE_ABGR32,
                               alpha_type && has_alpha);
      accepted = true;
    }
  } else if (cpu_features & LUMO_CPU_MMX) {
    accepted = studio_candidate(type, has_alpha, &cs);
  }
  // A rejected type, or a CPU without the needed feature, gives a default-constructed set with
  // none of the fields below filled in.
  if (!accepted) return ConverterSet{};

  cs.level = kernel_level_for(cpu_features);
  const uint32_t mode = COPY_MODE_OF(flags);
  // Both-interlaced mode doubles width as well.
  cs.double_width = mode == COPY_MODE_WIDTH_DOUBLED || mode == COPY_MODE_BOTH_DOUBLED ||
                    mode == COPY_MODE_BOTH_INTERLACED;
  cs.double_rows = mode == COPY_MODE_HEIGHT_DOUBLED || mode == COPY_MODE_BOTH_DOUBLED;
  cs.skip_rows = mode == COPY_MODE_INTERLACED_SAME_SIZE;
  // Only these three modes advance one source row per output row; every other mode steps two.
  cs.row_step =
      (mode == COPY_MODE_NONE || mode == COPY_MODE_WIDTH_DOUBLED || mode == COPY_MODE_FORCE_NONE)
          ? 1
          : 2;
  // Output bytes per source pixel: RGB565 with width doubled gives 2 * 2 = 4.
  cs.dest_bytes = cs.layout.bytes * (cs.double_width ? 2u : 1u);
  return cs;
}

}  // namespace lumo
