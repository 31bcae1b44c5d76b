/*
 * Rules of the presentation buffer that need no display. stretch_need and present_style_abilities
 * give the two sides of a stretch check in the same bit encoding, and stretch_within compares
 * them. surface_type_from_masks maps a pixel layout to a surface type 0-15, and surface_type_bytes
 * gives that type's bytes per pixel. The rest covers depth sequences, style names, and the
 * rectangle arithmetic blits use: scale_rect for target coordinates and clip_to_picture before an
 * upload.
 */
#include "platform/present_rules.h"

#ifndef _WIN32
#include <SDL.h>
#endif

namespace lumo {

// Cases are tested in order, so equal sizes and any zero size need nothing. Example: 320 shown at
// 640 gives STRETCH_X_GROW_INTEGER, 320 at 400 gives STRETCH_X_GROW, and 640 at 320 gives
// STRETCH_X_SHRINK_INTEGER.
uint32_t stretch_need(uint32_t source, uint32_t target, bool x_axis) {
  uint32_t need = 0;
  if (target == source || source == 0 || target == 0) {
    need = 0;
  } else if (target % source == 0) {
    need = STRETCH_X_GROW_INTEGER;
  } else if (source % target == 0) {
    need = STRETCH_X_SHRINK_INTEGER;
  } else if (target > source) {
    need = STRETCH_X_GROW;
  } else {
    need = STRETCH_X_SHRINK;
  }
  // Each Y bit sits four places below its X bit, so a right shift by 4 turns the X encoding into
  // the Y one, for example 0x80000000 into 0x08000000.
  return x_axis ? need : need >> 4;
}

namespace {

// Packs four characters with the first in the low byte, which is the order the fourcc argument of
// surface_type_from_masks uses.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

}  // namespace

int surface_type_from_masks(uint32_t four, uint32_t bits, uint32_t red, uint32_t green,
                            uint32_t blue, uint32_t alpha) {
  // A non-zero fourcc decides alone; bits and masks are then ignored, and an unknown code gives
  // -1.
  if (four != 0) {
    if (four == fourcc('U', 'Y', 'V', 'Y')) return 14;
    if (four == fourcc('Y', 'V', '1', '2')) return 15;
    if (four == fourcc('Y', 'U', 'Y', '2')) return 13;
    return -1;
  }
  switch (bits) {
    case 8:
      return 0;
    // 24 and 32 bits: only the two byte orders the conversion writes; any
    // other arrangement of the channels would come out in wrong colours.
    case 24:
      if (green != 0xFF00u) return -1;
      if (red == 0xFF0000u && blue == 0xFFu) return 1;
      if (red == 0xFFu && blue == 0xFF0000u) return 2;
      return -1;
    case 32:
      // The alpha mask must be empty or exactly the top byte; its presence selects the types with
      // alpha (5 or 6) over those without (3 or 4).
      if (green != 0xFF00u || (alpha != 0 && alpha != 0xFF000000u)) return -1;
      if (red == 0xFF0000u && blue == 0xFFu) return alpha ? 5 : 3;
      if (red == 0xFFu && blue == 0xFF0000u) return alpha ? 6 : 4;
      return -1;
    case 16:
      if (red == 0xF800u && green == 0x7E0u && blue == 0x1Fu) return 10;
      // The same red, green and blue masks mean type 8 when the top bit is alpha and type 9
      // otherwise.
      if (red == 0x7C00u && green == 0x3E0u && blue == 0x1Fu) return alpha == 0x8000u ? 8 : 9;
      if (red == 0xFC00u && green == 0x3E0u && blue == 0x1Fu) return 11;
      if (red == 0xFC00u && green == 0x3F0u && blue == 0xFu) return 12;
      if (red == 0xF00u && green == 0xF0u && blue == 0xFu && alpha == 0xF000u) return 7;
      return -1;
    default:
      return -1;
  }
}

#ifndef _WIN32
int surface_type_from_sdl_format(uint32_t format) {
  if (format == SDL_PIXELFORMAT_UNKNOWN) return -1;
  // SDL keeps the fourcc itself as the format value of YUV formats, so it is passed on unchanged
  // as the fourcc argument.
  if (SDL_ISPIXELFORMAT_FOURCC(format)) return surface_type_from_masks(format, 0, 0, 0, 0, 0);
  // Of the indexed formats, only 8 bits per pixel has a surface type.
  if (SDL_ISPIXELFORMAT_INDEXED(format)) return SDL_BITSPERPIXEL(format) == 8 ? 0 : -1;
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (!SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a)) return -1;
  // Depth by storage: a 32-bit pixel with 24 bits used counts as 32 bits,
  // and 15-bit layouts as 16.
  const uint32_t bits = SDL_BYTESPERPIXEL(format) * 8u;
  // 24-bit formats are byte arrays; their masks come out byte-swapped on a
  // big-endian machine, so read the byte order from the format instead.
  if (bits == 24) {
    // SDL_PIXELFORMAT_BGR24 is given red in the high mask and blue in the low, and every other
    // 24-bit format the reverse, both with green in the middle.
    const bool bgr = format == SDL_PIXELFORMAT_BGR24;
    return surface_type_from_masks(0, 24, bgr ? 0xFF0000u : 0xFFu, 0xFF00u, bgr ? 0xFFu : 0xFF0000u,
                                   0);
  }
  return surface_type_from_masks(0, bits, r, g, b, a);
}

#endif

uint32_t surface_type_bytes(uint32_t type) {
  // Indexed by surface type, with one entry for each of the 16 types.
  static const uint8_t kBytes[16] = {1, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  return type < 16 ? kBytes[type] : 0;
}

// depths must have room for three values; only the first returned count are written.
int depth_sequence(uint32_t code, uint32_t depths[3]) {
  switch (code) {
    case 8:
    case 16:
    case 24:
    case 32:
      depths[0] = code;
      return 1;
    case 1:
      depths[0] = 16, depths[1] = 32, depths[2] = 24;
      return 3;
    case 2:
      depths[0] = 32, depths[1] = 24, depths[2] = 16;
      return 3;
    case 3:
      depths[0] = 32, depths[1] = 24;
      return 2;
    default:
      return 0;
  }
}

const char* present_style_name_of(uint32_t style) {
  // One name per style in PresentStyle order, so style 0 and style 2 share a name.
  static const char* const kNames[PRESENT_STYLE_COUNT] = {
      "DIB Section",
      "DirectDraw primary surface",
      "DIB Section",
      "DirectDraw YV12 overlay",
      "DirectDraw YUY2 overlay",
      "DirectDraw UYVY overlay",
      "DirectDraw YV12 off-screen surface",
      "DirectDraw YUY2 off-screen surface",
      "DirectDraw UYVY off-screen surface",
      "DirectDraw RGB off-screen video surface",
      "DirectDraw RGB off-screen system surface",
  };
  return style < PRESENT_STYLE_COUNT ? kNames[style] : nullptr;
}

bool present_style_uses_renderer(uint32_t style) {
  // Only the primary surface and the RGB system surface go through the window surface; every other
  // style, including DEFAULT and any out-of-range value, counts as renderer.
  return style != PRESENT_STYLE_PRIMARY && style != PRESENT_STYLE_RGB_SYSTEM;
}

uint32_t present_style_abilities(uint32_t style) {
  // The renderer scales any texture, and a software blit scales the system
  // memory surface; only the window surface written in place cannot.
  return style == PRESENT_STYLE_PRIMARY ? STRETCH_NONE : STRETCH_ALL;
}

PresentRect scale_rect(const PresentRect& r, uint32_t sw, uint32_t sh, uint32_t tw, uint32_t th) {
  // A zero source size would divide by zero, so it gives an empty rectangle.
  if (sw == 0 || sh == 0) return {0, 0, 0, 0};
  // Far edges are scaled on their own, and width and height are the differences. Example: 3 source
  // pixels shown at 4, x=1 w=1 gives x 1 w 1, and x=2 w=1 gives x 2 w 2, so the two meet at 2.
  const int64_t x0 = int64_t(r.x) * tw / sw, x1 = (int64_t(r.x) + r.w) * tw / sw;
  const int64_t y0 = int64_t(r.y) * th / sh, y1 = (int64_t(r.y) + r.h) * th / sh;
  return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

bool clip_to_picture(PresentRect* r, uint32_t width, uint32_t height) {
  // The far edges are summed in 64 bits, so a large x plus w cannot overflow.
  int64_t x0 = r->x, y0 = r->y, x1 = int64_t(r->x) + r->w, y1 = int64_t(r->y) + r->h;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > int64_t(width)) x1 = width;
  if (y1 > int64_t(height)) y1 = height;
  // On false, *r is left unchanged. Example: x=-5 w=10 in a picture 100 wide becomes x=0 w=5.
  if (x1 <= x0 || y1 <= y0) return false;
  *r = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
  return true;
}

}  // namespace lumo
