// The presentation buffer: memory the colour conversion writes a frame into,
// and the way that memory reaches the player's window.
//
// Blit styles map onto SDL as follows:
//   0, 2   a streaming texture in the display's pixel layout, drawn by a
//          software renderer with nearest-pixel sampling;
//   1      the window surface, written in place (no scaling);
//   3 - 8  YV12, YUY2 or UYVY streaming textures, converted and scaled by the
//          renderer (3 - 5 behave as the "overlay" styles, 6 - 8 as the
//          "off-screen" ones; both are drawn the same way);
//   9      a streaming texture in the window's pixel format;
//   10     a surface in system memory, blitted (and scaled) to the window
//          surface.
// The renderer styles keep the picture in memory of their own and upload
// only the rectangles a blit names, so a partial copy leaves the rest of the
// picture as it was. The DIB style's renderer draws in software into the
// window's framebuffer; its texture is that memory, written in place.
//
// No software cursor is ever hidden: SDL draws the mouse cursor in hardware
// (or the window system composes it), so writing the window's pixels never
// leaves cursor traces behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/present_rules.h"

#ifdef _WIN32
#include "platform/win32/present_win32.h"
#else
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
#endif

namespace lumo {

struct PresentBuffer {
  uint32_t width = 0;  // the picture
  uint32_t height = 0;
  int32_t outer_width = 0;  // window size whose client area is the target size
  int32_t outer_height = 0;
  // Bits 0-3 the surface type; PRESENT_FLAG_STRETCHES, PRESENT_FLAG_REDRAW.
  // PRESENT_FLAG_TO_SCREEN is never set: no style writes to the screen
  // itself, so the picture need not stay within the screen.
  uint32_t flags = 0;
  uint8_t* pixels = nullptr;  // valid between lock and unlock
  int32_t pitch = 0;
  int32_t client_x = 0;  // the client area's offset inside the window
  int32_t client_y = 0;
  int32_t screen_width = 0;
  int32_t screen_height = 0;
  uint32_t display_bits = 0;  // bits per pixel of the display
  int32_t nonclient_width = 0;
  int32_t nonclient_height = 0;
  uint32_t abilities = 0;     // stretch bits the style can do
  uint32_t target_width = 0;  // shown size of the picture
  uint32_t target_height = 0;
  int32_t screen_x = 0;  // the picture's position on the screen
  int32_t screen_y = 0;
  int32_t offset_x = 0;  // the caller's offset of the picture in the client area
  int32_t offset_y = 0;
  bool minimised = false;
  uint32_t style = 0;
  bool changed_display_mode = false;

  platform::Window* window = nullptr;
#ifdef _WIN32
  PresentWin32 win32;
#else
  // SDL side.
  SDL_Renderer* renderer = nullptr;  // renderer styles
  SDL_Texture* texture = nullptr;
  uint32_t sdl_format = 0;    // of the texture or the surface written
  uint8_t* memory = nullptr;  // renderer styles: the picture's own memory
  // The texture keeps its pixels in memory the conversion may write (a
  // software renderer's): no memory of its own, nothing to upload.
  bool writes_texture = false;
  bool texture_locked = false;
  int32_t memory_pitch = 0;
  SDL_Surface* system_surface = nullptr;  // style 10
  bool holds_surface = false;             // styles 1 and 10 hold the window surface mode
  SDL_Surface* locked_surface = nullptr;
#endif
};

// Asks for a display mode for the next open with PRESENT_FULL_SCREEN: width,
// height and a depth code (8, 16, 24, 32, or 1-3 for a sequence of depths).
// The request is used up by the next open that attempts it.
void present_buffer_request_display_mode(int32_t width, int32_t height, uint32_t depth_code);

// Opens a buffer of width x height for the window; open_flags hold the blit
// style, PRESENT_FULL_SCREEN and the stretching the caller needs. Null on
// failure, with the reason in present_buffer_last_error().
PresentBuffer* present_buffer_open(platform::Window* window, uint32_t width, uint32_t height,
                                   uint32_t open_flags);
void present_buffer_close(PresentBuffer* buffer);

// Makes pixels and pitch valid for the colour conversion; 0 when the picture
// cannot be written now (a minimised window, or a window surface too small
// for the picture at its place), without an error text.
int present_buffer_lock(PresentBuffer* buffer);
int present_buffer_unlock(PresentBuffer* buffer);

// Shows the picture: the whole of it with no rectangles, else the given
// rectangles (picture pixels). 0 when nothing could be shown.
int present_buffer_blit(PresentBuffer* buffer, const PresentRect* rects, uint32_t count);

// Shown size of the picture; 0 on an axis means the screen's size. Each axis
// is set when the style can stretch that way; 1 only when both were.
int present_buffer_set_target(PresentBuffer* buffer, uint32_t target_width, uint32_t target_height);

// Offset of the picture in the client area. Records a minimised window and
// answers 0; otherwise places the picture and marks it for a full redraw.
int present_buffer_set_position(PresentBuffer* buffer, int32_t x, int32_t y);

// Fills with black in the given layout (type 15: luma then the two chroma
// planes as the conversion lays them out).
void present_buffer_clear(uint8_t* pixels, uint32_t surface_type, int32_t pitch, uint32_t width,
                          uint32_t height);

const char* present_buffer_style_name(const PresentBuffer* buffer);
const char* present_buffer_last_error();

// Shared by the platforms' present_buffer_set_target: takes each target size
// the buffer's stretch abilities allow (0: the screen's) and marks whether the
// picture is stretched (an overlay scales by itself). True when both were taken.
bool take_target_size(PresentBuffer* b, uint32_t tw, uint32_t th, bool overlay);

}  // namespace lumo
