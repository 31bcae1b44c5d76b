// The rules of the presentation buffer that need no display: stretch needs
// and abilities, surface types of pixel formats, display depth sequences,
// style names, window size arithmetic and clearing to black.
#pragma once

#include <cstdint>

namespace lumo {

// Open flags of a presentation buffer.
constexpr uint32_t PRESENT_STYLE_MASK = 0x1Fu;       // blit style 0-10
constexpr uint32_t PRESENT_FULL_SCREEN = 0x800000u;  // change the display mode first
constexpr uint32_t PRESENT_STRETCH_MASK = 0xFF000000u;

// Stretch bits: the same encoding for what the player needs and what a style
// can do. X in bits 28-31, Y in bits 24-27.
constexpr uint32_t STRETCH_X_SHRINK = 0x10000000u;
constexpr uint32_t STRETCH_X_SHRINK_INTEGER = 0x20000000u;
constexpr uint32_t STRETCH_X_GROW = 0x40000000u;
constexpr uint32_t STRETCH_X_GROW_INTEGER = 0x80000000u;
constexpr uint32_t STRETCH_Y_SHRINK = 0x01000000u;
constexpr uint32_t STRETCH_Y_SHRINK_INTEGER = 0x02000000u;
constexpr uint32_t STRETCH_Y_GROW = 0x04000000u;
constexpr uint32_t STRETCH_Y_GROW_INTEGER = 0x08000000u;
constexpr uint32_t STRETCH_ALL = 0xFF000000u;
constexpr uint32_t STRETCH_NONE = 0;

// Bits of PresentBuffer::flags besides the surface type in bits 0-3.
constexpr uint32_t PRESENT_FLAG_SURFACE_TYPE = 0x0Fu;
constexpr uint32_t PRESENT_FLAG_TO_SCREEN = 1u << 26;  // the copy writes straight to the screen
constexpr uint32_t PRESENT_FLAG_STRETCHES = 1u << 27;  // the blit stretches
constexpr uint32_t PRESENT_FLAG_REDRAW = 1u << 31;     // the whole picture must be redrawn

// Blit styles.
enum PresentStyle : uint32_t {
  PRESENT_STYLE_DEFAULT = 0,  // as PRESENT_STYLE_DIB
  PRESENT_STYLE_PRIMARY = 1,
  PRESENT_STYLE_DIB = 2,
  PRESENT_STYLE_YV12_OVERLAY = 3,
  PRESENT_STYLE_YUY2_OVERLAY = 4,
  PRESENT_STYLE_UYVY_OVERLAY = 5,
  PRESENT_STYLE_YV12_OFFSCREEN = 6,
  PRESENT_STYLE_YUY2_OFFSCREEN = 7,
  PRESENT_STYLE_UYVY_OFFSCREEN = 8,
  PRESENT_STYLE_RGB_VIDEO = 9,
  PRESENT_STYLE_RGB_SYSTEM = 10,
  PRESENT_STYLE_COUNT = 11
};

// Stretch bits for one axis: what showing `source` pixels at `target` pixels
// needs (none, integer or arbitrary, grow or shrink), in the X bits when
// `x_axis`, else in the Y bits.
uint32_t stretch_need(uint32_t source, uint32_t target, bool x_axis);

// Whether every bit of `need` lies within `abilities`.
inline bool stretch_within(uint32_t need, uint32_t abilities) { return (need & ~abilities) == 0; }

// Surface type (0-15) of a pixel layout given by its bits per pixel and
// channel masks, or -1 when no conversion writes it. `fourcc` is non-zero for
// the YUV layouts (the four characters, first in the low byte).
int surface_type_from_masks(uint32_t fourcc, uint32_t bits, uint32_t red, uint32_t green,
                            uint32_t blue, uint32_t alpha);

#ifndef _WIN32
// The same for an SDL pixel format value (SDL_PIXELFORMAT_*).
int surface_type_from_sdl_format(uint32_t sdl_format);
#endif

// Bytes per pixel a converted row of the surface type takes (1 for the luma
// plane of type 15), 0 for a type out of range.
uint32_t surface_type_bytes(uint32_t type);

// The display depths a depth code asks for, in the order they are tried;
// returns how many (0 for an unknown code). 8, 16, 24, 32: that depth once;
// 1: 16, 32, 24; 2: 32, 24, 16; 3: 32, 24.
int depth_sequence(uint32_t depth_code, uint32_t depths[3]);

// Name of a blit style for the playback summary; style 0 is named as 2.
// Null for a style out of range.
const char* present_style_name_of(uint32_t style);

// Whether a style shows through the renderer (stretching everything) rather
// than through the window surface.
bool present_style_uses_renderer(uint32_t style);

// Stretch abilities of a style: everything, except the window surface
// written directly, which cannot stretch at all.
uint32_t present_style_abilities(uint32_t style);

// Window size that gives a client area of `client` pixels when the frame
// adds `frame` pixels (left + right, or top + bottom) on that axis.
inline int32_t outer_size_for_client(int32_t client, int32_t frame) { return client + frame; }

// A source rectangle scaled to the target size, as the blit draws it: each
// edge multiplied by target / source on its axis (64-bit products), so that
// neighbouring rectangles meet without gaps.
struct PresentRect {
  int32_t x, y, w, h;
};
PresentRect scale_rect(const PresentRect& r, uint32_t source_w, uint32_t source_h,
                       uint32_t target_w, uint32_t target_h);

// Clips a rectangle in picture pixels to the picture; false when nothing
// remains.
bool clip_to_picture(PresentRect* r, uint32_t width, uint32_t height);

}  // namespace lumo
