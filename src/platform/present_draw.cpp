/*
 * Gets a converted frame onto the window along one of three paths, chosen by the buffer's fields:
 * a streaming texture drawn by the buffer's renderer, a system memory surface blitted to the
 * window surface, or the window surface written in place. present_buffer_lock gives the conversion
 * a pixels pointer and pitch for that path. present_buffer_unlock releases any SDL lock it took,
 * and present_buffer_blit then shows the named rectangles. For renderer styles with memory of
 * their own, blit copies each rectangle into the texture through present_upload before drawing the
 * whole texture at the target size.
 */
#include <SDL.h>
#include <algorithm>

#include "lumo/lumo_convert.h"
#include "platform/present_buffer.h"
#include "platform/present_internal.h"

namespace lumo {

namespace {

bool uses_texture(const PresentBuffer* b) { return b->texture != nullptr; }

// Where the picture sits in the window surface for the window-surface style:
// null when the surface has changed layout or cannot hold the whole picture
// at the caller's offset.
SDL_Surface* primary_surface(PresentBuffer* b) {
  // Checked at every lock, since the window surface can be replaced or resized between frames.
  SDL_Surface* s = platform::window_current_surface(b->window);
  if (!s || s->format->format != b->sdl_format) return nullptr;
  if (b->offset_x < 0 || b->offset_y < 0) return nullptr;
  // The 64-bit sums keep a large offset plus the picture size from wrapping before the comparison.
  if (int64_t(b->offset_x) + b->width > s->w || int64_t(b->offset_y) + b->height > s->h)
    return nullptr;
  return s;
}

// Whether the rectangle hides every pixel the renderer draws to.
bool covers_output(SDL_Renderer* renderer, const SDL_Rect& r) {
  int w = 0, h = 0;
  // An unknown output size counts as not covered, so the borders are cleared rather than left as
  // they were.
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return false;
  return r.x <= 0 && r.y <= 0 && int64_t(r.x) + r.w >= w && int64_t(r.y) + r.h >= h;
}

void present_renderer(PresentBuffer* b) {
  // The whole texture is drawn each time, scaled to the target size at the caller's offset; the
  // rectangles only decide what was uploaded before.
  const SDL_Rect src{0, 0, int(b->width), int(b->height)};
  const SDL_Rect dst{b->offset_x, b->offset_y, int(b->target_width), int(b->target_height)};
  // The borders go black first; a picture over the whole window leaves none.
  if (!covers_output(b->renderer, dst)) {
    SDL_SetRenderDrawColor(b->renderer, 0, 0, 0, 255);
    SDL_RenderClear(b->renderer);
  }
  SDL_RenderCopy(b->renderer, b->texture, &src, &dst);
  // Drawn after the picture so they lie on top of it, and before the present that shows both.
  platform::window_render_overlays(b->window);
  SDL_RenderPresent(b->renderer);
}

// Copies the picture's rectangles from the system memory surface to the
// window surface, scaled to the target size, and shows them.
int blit_system_surface(PresentBuffer* b, const PresentRect* rects, uint32_t count) {
  SDL_Surface* window = platform::window_current_surface(b->window);
  if (!window) return 0;
  const PresentRect whole{0, 0, int32_t(b->width), int32_t(b->height)};
  const bool scaled = b->target_width != b->width || b->target_height != b->height;
  // Rectangles are sent in batches of 64; a full batch is flushed before the next is added, so any
  // count of input rectangles works.
  SDL_Rect shown[64];
  int shown_count = 0;
  const uint32_t n = rects ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    PresentRect r = rects ? rects[i] : whole;
    if (!clip_to_picture(&r, b->width, b->height)) continue;
    const PresentRect t = scale_rect(r, b->width, b->height, b->target_width, b->target_height);
    SDL_Rect src{r.x, r.y, r.w, r.h};
    SDL_Rect dst{t.x + b->offset_x, t.y + b->offset_y, t.w, t.h};
    if (dst.w <= 0 || dst.h <= 0) continue;
    if (scaled)
      SDL_BlitScaled(b->system_surface, &src, window, &dst);
    else
      SDL_BlitSurface(b->system_surface, &src, window, &dst);
    // The blit has clipped dst to the window surface.
    if (dst.w <= 0 || dst.h <= 0) continue;
    if (shown_count == 64) {
      SDL_UpdateWindowSurfaceRects(platform::window_sdl(b->window), shown, shown_count);
      shown_count = 0;
    }
    shown[shown_count++] = dst;
  }
  if (shown_count > 0)
    SDL_UpdateWindowSurfaceRects(platform::window_sdl(b->window), shown, shown_count);
  // 1 even when every rectangle was clipped away; 0 only when there is no window surface.
  return 1;
}

// The window surface was written in place: show the rectangles.
int blit_primary(PresentBuffer* b, const PresentRect* rects, uint32_t count) {
  SDL_Surface* s = platform::window_current_surface(b->window);
  if (!s) return 0;
  const PresentRect whole{0, 0, int32_t(b->width), int32_t(b->height)};
  const SDL_Rect bounds{0, 0, s->w, s->h};
  SDL_Rect shown[64];
  int shown_count = 0;
  const uint32_t n = rects ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    PresentRect r = rects ? rects[i] : whole;
    if (!clip_to_picture(&r, b->width, b->height)) continue;
    // The pixels are already in the surface at this place; only the part inside the surface's
    // bounds is updated on screen.
    const SDL_Rect at{r.x + b->offset_x, r.y + b->offset_y, r.w, r.h};
    SDL_Rect visible;
    if (!SDL_IntersectRect(&at, &bounds, &visible)) continue;
    if (shown_count == 64) {
      SDL_UpdateWindowSurfaceRects(platform::window_sdl(b->window), shown, shown_count);
      shown_count = 0;
    }
    shown[shown_count++] = visible;
  }
  if (shown_count > 0)
    SDL_UpdateWindowSurfaceRects(platform::window_sdl(b->window), shown, shown_count);
  return 1;
}

}  // namespace

bool present_upload(PresentBuffer* b, const PresentRect& r) {
  const uint32_t type = b->flags & PRESENT_FLAG_SURFACE_TYPE;
  SDL_Rect rect{r.x, r.y, r.w, r.h};
  if (b->sdl_format == SDL_PIXELFORMAT_YV12) {
    // Chroma samples cover 2 x 2 pixels: widen to even edges.
    const int x0 = rect.x & ~1, y0 = rect.y & ~1;
    // For example x 3 and w 4 give x0 2 and an end of (3+4+1)&~1 = 8, so 6 pixels from 2; the end
    // is capped at the picture width when the width is odd.
    const int x1 = std::min(int(b->width), (rect.x + rect.w + 1) & ~1);
    const int y1 = std::min(int(b->height), (rect.y + rect.h + 1) & ~1);
    rect = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    const int pitch = b->memory_pitch;
    const int chroma_pitch = int(LUMO_YV12_CHROMA_PITCH(uint32_t(pitch)));
    const uint8_t* luma = b->memory + size_t(y0) * pitch + x0;
    // The memory holds luma, then the plane named cr, then cb; SDL's YUV update takes its U plane
    // from cb and its V plane from cr.
    const uint8_t* cr = b->memory + size_t(pitch) * b->height;
    const uint8_t* cb = cr + size_t(chroma_pitch) * LUMO_YV12_CHROMA_ROWS(b->height);
    const size_t chroma_at = size_t(y0 / 2) * chroma_pitch + x0 / 2;
    return SDL_UpdateYUVTexture(b->texture, &rect, luma, pitch, cb + chroma_at, chroma_pitch,
                                cr + chroma_at, chroma_pitch) == 0;
  }
  if (type == SURFACE_YUY2 || type == SURFACE_UYVY) {
    // Packed pairs: start on an even pixel.
    const int x0 = rect.x & ~1;
    // The same widening as for YV12, on x only: x 5 and w 2 become x 4 and w 4 when the picture is
    // at least 8 wide.
    const int x1 = std::min(int(b->width), (rect.x + rect.w + 1) & ~1);
    rect.x = x0;
    rect.w = x1 - x0;
  }
  const uint32_t bytes = surface_type_bytes(type);
  const uint8_t* at = b->memory + size_t(rect.y) * b->memory_pitch + size_t(rect.x) * bytes;
  return SDL_UpdateTexture(b->texture, &rect, at, b->memory_pitch) == 0;
}

int present_buffer_lock(PresentBuffer* b) {
  if (!b) return 0;
  // Only the DIB style may be locked while the window is minimised; the others answer 0 without an
  // error text.
  if (b->style != PRESENT_STYLE_DIB && platform::window_minimised(b->window)) return 0;
  if (b->writes_texture) {
    // A second lock while the texture is held reuses the pointer and pitch from the first.
    if (b->texture_locked) return 1;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(b->texture, nullptr, &pixels, &pitch) != 0) return 0;
    b->texture_locked = true;
    b->pixels = static_cast<uint8_t*>(pixels);
    b->pitch = pitch;
    return 1;
  }
  // The conversion writes the buffer's own memory; nothing is locked, and blit uploads it later.
  if (uses_texture(b)) {
    b->pixels = b->memory;
    b->pitch = b->memory_pitch;
    return 1;
  }
  SDL_Surface* s = b->system_surface;
  if (b->style == PRESENT_STYLE_PRIMARY) {
    s = primary_surface(b);
    if (!s) return 0;
  }
  if (SDL_LockSurface(s) != 0) return 0;
  b->locked_surface = s;
  b->pitch = s->pitch;
  b->pixels = static_cast<uint8_t*>(s->pixels);
  // Moves pixels to the picture's top-left corner inside the window surface, so the conversion
  // writes at the caller's offset.
  if (b->style == PRESENT_STYLE_PRIMARY)
    b->pixels += size_t(b->offset_y) * s->pitch + size_t(b->offset_x) * s->format->BytesPerPixel;
  return 1;
}

int present_buffer_unlock(PresentBuffer* b) {
  if (!b) return 0;
  if (b->locked_surface) SDL_UnlockSurface(b->locked_surface);
  b->locked_surface = nullptr;
  if (b->texture_locked) SDL_UnlockTexture(b->texture);
  b->texture_locked = false;
  b->pixels = nullptr;
  // The redraw mark set by present_buffer_set_position is cleared once a frame has been written.
  b->flags &= ~PRESENT_FLAG_REDRAW;
  return 1;
}

int present_buffer_blit(PresentBuffer* b, const PresentRect* rects, uint32_t count) {
  if (!b) return 0;
  if (b->style == PRESENT_STYLE_PRIMARY) return blit_primary(b, rects, count);
  if (b->system_surface) return blit_system_surface(b, rects, count);
  if (!uses_texture(b)) return 0;
  const PresentRect whole{0, 0, int32_t(b->width), int32_t(b->height)};
  const uint32_t n = rects ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    PresentRect r = rects ? rects[i] : whole;
    // With writes_texture the texture already holds the written pixels, so no upload is done.
    if (!b->writes_texture && clip_to_picture(&r, b->width, b->height)) present_upload(b, r);
  }
  present_renderer(b);
  return 1;
}

}  // namespace lumo
