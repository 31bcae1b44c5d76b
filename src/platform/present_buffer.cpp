#include "platform/present_buffer.h"

#include <SDL.h>

#include <cstdio>
#include <new>

#include "lumo/lumo_base.h"
#include "lumo/lumo_convert.h"
#include "platform/present_internal.h"

namespace lumo {

namespace {

char g_error[256];

// The display mode asked for by the player, and how many open buffers have
// changed it (the desktop mode returns when the last of them closes).
struct DisplayModeRequest {
  int32_t width = 0, height = 0;
  uint32_t depth_code = 0;
};
DisplayModeRequest g_requested;
int g_mode_users = 0;

// Pictures larger than this on either axis are refused: no renderer takes
// textures that size, and it keeps every size product within 32 bits.
constexpr uint32_t kMaxSide = 16384;

constexpr const char* kNoStyle = "No capable blitting style available.";
constexpr const char* k256Colours = "256 color mode not supported.";
constexpr const char* kNoRenderer = "DirectDraw is not available";
constexpr const char* kModeNotSupported = "Video mode not supported.";
constexpr const char* kNoDib = "Unable to create DIBSection.";
constexpr const char* kNoMemory = "Out of memory.";

bool is_yuv_style(uint32_t style) {
  return style >= PRESENT_STYLE_YV12_OVERLAY && style <= PRESENT_STYLE_UYVY_OFFSCREEN;
}

bool is_overlay_style(uint32_t style) {
  return style >= PRESENT_STYLE_YV12_OVERLAY && style <= PRESENT_STYLE_UYVY_OVERLAY;
}

uint32_t yuv_format_of(uint32_t style) {
  switch ((style - PRESENT_STYLE_YV12_OVERLAY) % 3) {
    case 0:
      return SDL_PIXELFORMAT_YV12;
    case 1:
      return SDL_PIXELFORMAT_YUY2;
    default:
      return SDL_PIXELFORMAT_UYVY;
  }
}

// Texture layout of the DIB style: the display's depth, red highest.
uint32_t dib_format(uint32_t display_bits, uint32_t window_format) {
  switch (display_bits) {
    case 32:
      return SDL_PIXELFORMAT_RGB888;
    case 24:
      return SDL_PIXELFORMAT_BGR24;
    case 16: {
      int bpp = 0;
      Uint32 r = 0, g = 0, b = 0, a = 0;
      SDL_PixelFormatEnumToMasks(window_format, &bpp, &r, &g, &b, &a);
      return r == 0xF800u ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
    }
    default:
      return SDL_PIXELFORMAT_UNKNOWN;
  }
}

// Switches to the requested mode when one is asked for; the request is used
// up either way. False when the mode was required and none of its depths
// could be set.
bool change_display_mode(platform::Window* window, bool required, bool* changed) {
  const DisplayModeRequest req = g_requested;
  g_requested = DisplayModeRequest{};
  *changed = false;
  if (req.width == 0 || req.height == 0 || req.depth_code == 0) return true;
  uint32_t depths[3];
  const int n = depth_sequence(req.depth_code, depths);
  for (int i = 0; i < n && !*changed; ++i)
    *changed = platform::display_mode_set(window, req.width, req.height, depths[i]);
  if (!*changed && !required)
    *changed = platform::display_mode_set_any_depth(window, req.width, req.height);
  if (*changed) ++g_mode_users;
  return *changed || !required;
}

void drop_display_mode(PresentBuffer* b) {
  if (!b->changed_display_mode) return;
  b->changed_display_mode = false;
  if (--g_mode_users == 0) platform::display_mode_restore(b->window);
}

void release_sdl(PresentBuffer* b) {
  if (b->texture) SDL_DestroyTexture(b->texture);
  b->texture = nullptr;
  if (b->renderer) platform::window_release_renderer(b->window);
  b->renderer = nullptr;
  if (b->system_surface) SDL_FreeSurface(b->system_surface);
  b->system_surface = nullptr;
  if (b->holds_surface) platform::window_release_surface(b->window);
  b->holds_surface = false;
  if (b->memory) lumo_free(b->memory);
  b->memory = nullptr;
}

// A software renderer's streaming texture is a surface whose pixels stay as
// written between locks.
bool keeps_texture_pixels(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Renderer styles: the texture and the memory the picture is converted into.
bool open_texture(PresentBuffer* b, uint32_t format, int type) {
  // The DIB style copies memory to the window as its bitmap would be: in
  // software, without a graphics library's upload, draw and swap.
  b->renderer = platform::window_acquire_renderer(b->window, b->style == PRESENT_STYLE_DIB);
  if (!b->renderer) {
    present_set_error(b->style == PRESENT_STYLE_DIB ? kNoDib : kNoRenderer);
    return false;
  }
  b->texture = SDL_CreateTexture(b->renderer, format, SDL_TEXTUREACCESS_STREAMING, int(b->width),
                                 int(b->height));
  if (!b->texture) {
    if (b->style == PRESENT_STYLE_DIB) present_set_error(kNoDib);
    return false;
  }
  SDL_SetTextureScaleMode(b->texture, SDL_ScaleModeNearest);
  b->sdl_format = format;
  if (b->style == PRESENT_STYLE_DIB && keeps_texture_pixels(b->renderer)) {
    b->writes_texture = true;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(b->texture, nullptr, &pixels, &pitch) != 0) {
      present_set_error(kNoDib);
      return false;
    }
    present_buffer_clear(static_cast<uint8_t*>(pixels), uint32_t(type), pitch, b->width, b->height);
    SDL_UnlockTexture(b->texture);
    return true;
  }
  // Rows padded to 32 bytes; packed YUV rows hold whole pixel pairs.
  const uint32_t bytes = surface_type_bytes(uint32_t(type));
  const uint32_t row = ((b->width + 1) & ~1u) * bytes;
  b->memory_pitch = int32_t((row + 31) & ~31u);
  size_t size = size_t(b->memory_pitch) * b->height;
  if (type == int(SURFACE_YV12))
    size += 2 * size_t(LUMO_YV12_CHROMA_PITCH(uint32_t(b->memory_pitch))) *
            LUMO_YV12_CHROMA_ROWS(b->height);
  b->memory = static_cast<uint8_t*>(LUMO_ALLOC(size));
  if (!b->memory) {
    present_set_error(kNoMemory);
    return false;
  }
  present_buffer_clear(b->memory, uint32_t(type), b->memory_pitch, b->width, b->height);
  if (present_upload(b, PresentRect{0, 0, int32_t(b->width), int32_t(b->height)})) return true;
  if (b->style == PRESENT_STYLE_DIB) present_set_error(kNoDib);
  return false;
}

// Styles 1 and 10: the window surface, and its surface type.
int open_window_surface(PresentBuffer* b) {
  SDL_Surface* surface = platform::window_acquire_surface(b->window);
  if (!surface) {
    present_set_error(kNoRenderer);
    return -2;
  }
  b->holds_surface = true;
  b->sdl_format = surface->format->format;
  const int type = surface_type_from_sdl_format(b->sdl_format);
  if (type == 0) return -2;
  if (type < 0) {
    present_set_error(kModeNotSupported);
    return -2;
  }
  return type;
}

// Fills the SDL side of the buffer for its style; false on failure (with or
// without an error text).
bool open_style(PresentBuffer* b, uint32_t needs) {
  const uint32_t style = b->style;
  b->abilities = present_style_abilities(style);
  if (!stretch_within(needs, b->abilities)) return false;
  const bool stretching = needs != 0;
  int type = -1;
  if (style == PRESENT_STYLE_DIB) {
    const uint32_t format =
        dib_format(b->display_bits, SDL_GetWindowPixelFormat(platform::window_sdl(b->window)));
    if (format == SDL_PIXELFORMAT_UNKNOWN) return false;
    type = surface_type_from_sdl_format(format);
    if (!open_texture(b, format, type)) return false;
  } else if (is_yuv_style(style)) {
    const uint32_t format = yuv_format_of(style);
    type = surface_type_from_sdl_format(format);
    if (!open_texture(b, format, type)) return false;
  } else if (style == PRESENT_STYLE_RGB_VIDEO) {
    const uint32_t format = SDL_GetWindowPixelFormat(platform::window_sdl(b->window));
    type = surface_type_from_sdl_format(format);
    if (type == 0) return false;
    if (type < 0 || type >= int(SURFACE_YUY2)) {
      present_set_error(kModeNotSupported);
      return false;
    }
    if (!open_texture(b, format, type)) return false;
  } else if (style == PRESENT_STYLE_PRIMARY) {
    type = open_window_surface(b);
    if (type < 0) return false;
  } else if (style == PRESENT_STYLE_RGB_SYSTEM) {
    type = open_window_surface(b);
    if (type < 0) return false;
    b->system_surface = SDL_CreateRGBSurfaceWithFormat(
        0, int(b->width), int(b->height), int(SDL_BITSPERPIXEL(b->sdl_format)), b->sdl_format);
    if (!b->system_surface) return false;
    SDL_LockSurface(b->system_surface);
    present_buffer_clear(static_cast<uint8_t*>(b->system_surface->pixels), uint32_t(type),
                         b->system_surface->pitch, b->width, b->height);
    SDL_UnlockSurface(b->system_surface);
  } else {
    return false;
  }
  b->flags = uint32_t(type);
  // Overlays are scaled where they are shown; every other style scales in
  // its blit.
  if (stretching && !is_overlay_style(style)) b->flags |= PRESENT_FLAG_STRETCHES;
  return true;
}

void measure_window(PresentBuffer* b) {
  const platform::FrameSizes f = platform::window_frame(b->window);
  b->client_x = f.left;
  b->client_y = f.top;
  b->nonclient_width = f.left + f.right;
  b->nonclient_height = f.top + f.bottom;
  b->outer_width = outer_size_for_client(int32_t(b->target_width), b->nonclient_width);
  b->outer_height = outer_size_for_client(int32_t(b->target_height), b->nonclient_height);
}

}  // namespace

void present_set_error(const char* text) { std::snprintf(g_error, sizeof g_error, "%s", text); }
bool present_has_error() { return g_error[0] != 0; }
void present_clear_error() { g_error[0] = 0; }
const char* present_buffer_last_error() { return g_error; }

void present_buffer_request_display_mode(int32_t width, int32_t height, uint32_t depth_code) {
  g_requested = DisplayModeRequest{width, height, depth_code};
}

PresentBuffer* present_buffer_open(platform::Window* window, uint32_t width, uint32_t height,
                                   uint32_t open_flags) {
  if (width == 0 || height == 0 || !window) return nullptr;
  present_clear_error();
  if (width > kMaxSide || height > kMaxSide) {
    present_set_error(kNoMemory);
    return nullptr;
  }
  PresentBuffer* b = new (std::nothrow) PresentBuffer;
  if (!b) {
    present_set_error(kNoMemory);
    return nullptr;
  }
  b->window = window;
  b->width = width;
  b->height = height;
  b->target_width = width;
  b->target_height = height;
  uint32_t style = open_flags & PRESENT_STYLE_MASK;
  if (style == PRESENT_STYLE_DEFAULT) style = PRESENT_STYLE_DIB;
  b->style = style;

  const bool dib = style == PRESENT_STYLE_DIB;
  bool ok = true;
  if (open_flags & PRESENT_FULL_SCREEN) {
    // The DIB style plays on in the desktop mode when the mode is not to be
    // had; the others give up.
    ok = change_display_mode(window, !dib, &b->changed_display_mode);
    if (!ok) present_set_error(kNoRenderer);
  }
  platform::DisplayInfo display;
  if (ok && platform::display_info(window, &display)) {
    b->screen_width = display.width;
    b->screen_height = display.height;
    b->display_bits = display.bits_per_pixel;
  }
  if (ok && b->display_bits <= 8) {
    present_set_error(k256Colours);
    ok = false;
  }
  if (ok) ok = open_style(b, open_flags & PRESENT_STRETCH_MASK);
  if (!ok) {
    if (!present_has_error()) present_set_error(b->display_bits <= 8 ? k256Colours : kNoStyle);
    drop_display_mode(b);
    release_sdl(b);
    delete b;
    return nullptr;
  }
  measure_window(b);
  present_buffer_set_position(b, 0, 0);
  return b;
}

void present_buffer_close(PresentBuffer* b) {
  if (!b) return;
  if (b->locked_surface) SDL_UnlockSurface(b->locked_surface);
  if (b->texture_locked) SDL_UnlockTexture(b->texture);
  // The display mode first: releasing the window's renderer or surface may
  // free a window its owner has already destroyed.
  drop_display_mode(b);
  release_sdl(b);
  delete b;
}

int present_buffer_set_target(PresentBuffer* b, uint32_t tw, uint32_t th) {
  if (!b) return 0;
  const bool both = take_target_size(b, tw, th, is_overlay_style(b->style));
  measure_window(b);
  return both;
}

int present_buffer_set_position(PresentBuffer* b, int32_t x, int32_t y) {
  if (!b) return 0;
  b->minimised = platform::window_minimised(b->window);
  if (b->minimised) return 0;
  // The frame is measured again: the window manager may have framed the
  // window only after it was shown.
  measure_window(b);
  int32_t cx = 0, cy = 0;
  platform::window_client_position(b->window, &cx, &cy);
  b->offset_x = x;
  b->offset_y = y;
  b->screen_x = cx + x;
  b->screen_y = cy + y;
  b->flags |= PRESENT_FLAG_REDRAW;
  return 1;
}

const char* present_buffer_style_name(const PresentBuffer* b) {
  return b ? present_style_name_of(b->style) : nullptr;
}

}  // namespace lumo
