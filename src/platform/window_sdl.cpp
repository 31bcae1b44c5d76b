#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/foreign_window_x11.h"
#include "platform/platform.h"
#include "platform/quit_signal.h"
#include "platform/window_internal.h"

namespace lumo::platform {

bool shows_on_screen(const char* video_driver) {
  return video_driver && SDL_strcmp(video_driver, "dummy") != 0 &&
         SDL_strcmp(video_driver, "offscreen") != 0 && SDL_strcmp(video_driver, "evdev") != 0;
}

bool platform_init() {
  // The window surface must be a plain framebuffer of the window: left to
  // itself SDL builds it on a renderer of its own, and a window can hold
  // only one renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Stretching samples the nearest pixel.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A click that activates the window also counts as a click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  install_quit_signals();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "No display: %s\n", SDL_GetError());
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing: the
  // player would play to nobody.
  if (!shows_on_screen(SDL_GetCurrentVideoDriver())) {
    std::fprintf(stderr, "No display: only the \"%s\" video driver is available\n",
                 SDL_GetCurrentVideoDriver());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_StartTextInput();
  return true;
}

void platform_quit() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

namespace {

// Puts the window into its foreign parent, or marks it transient for its
// foreign owner; false when that window is gone.
bool tie_to_foreign(Window* window) {
  if (window->child) {
    int32_t width = 0, height = 0;
    if (!x11_adopt_as_child(window->sdl, window->parent_xid, &width, &height)) return false;
    window->parent_width = std::max(width, 1);
    window->parent_height = std::max(height, 1);
    SDL_SetWindowSize(window->sdl, window->parent_width, window->parent_height);
  }
  return window->owner_xid == 0 || x11_set_owner(window->sdl, window->owner_xid);
}

}  // namespace

Window* window_create(const WindowOptions& o) {
  Uint32 flags = 0;
  if (o.style != 0) flags |= SDL_WINDOW_BORDERLESS;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  const int x = o.x == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : o.x;
  const int y = o.y == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : o.y;
  const int w = o.client_width > 0 ? o.client_width : 1;
  const int h = o.client_height > 0 ? o.client_height : 1;
  SDL_Window* sdl = SDL_CreateWindow(o.title, x, y, w, h, flags);
  if (!sdl) return nullptr;
  Window* window = new Window;
  window->sdl = sdl;
  window->style = o.style;
  window->child = o.parent_xid != 0;
  window->parent_xid = o.parent_xid;
  window->owner_xid = o.owner_xid;
  if (!tie_to_foreign(window)) {
    SDL_DestroyWindow(sdl);
    delete window;
    return nullptr;
  }
  return window;
}

namespace {

void free_window(Window* window) {
  drop_text_texture(window);
  if (window->renderer) SDL_DestroyRenderer(window->renderer);
  SDL_DestroyWindow(window->sdl);
  delete window;
}

void free_if_unused(Window* window) {
  if (window->destroy_pending && window->renderer_users == 0 && window->surface_users == 0)
    free_window(window);
}

}  // namespace

void window_destroy(Window* window) {
  if (!window) return;
  window->destroy_pending = true;
  SDL_HideWindow(window->sdl);
  free_if_unused(window);
}

FrameSizes window_frame(Window* window) {
  FrameSizes f;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0) {
    f.left = left, f.top = top, f.right = right, f.bottom = bottom;
  }
  return f;
}

void window_position(Window* window, int32_t* x, int32_t* y) {
  int cx = 0, cy = 0;
  SDL_GetWindowPosition(window->sdl, &cx, &cy);
  const FrameSizes f = window_frame(window);
  *x = cx - f.left;
  *y = cy - f.top;
}

void window_set_position(Window* window, int32_t x, int32_t y) {
  if (window->child) return;  // stays at 0,0 in its parent
  const FrameSizes f = window_frame(window);
  // In the full-screen state this is where the window goes when it leaves.
  if (window_full_screen(window)) {
    window->windowed.x = x + f.left;
    window->windowed.y = y + f.top;
    return;
  }
  SDL_SetWindowPosition(window->sdl, x + f.left, y + f.top);
}

void window_client_position(Window* window, int32_t* x, int32_t* y) {
  int cx = 0, cy = 0;
  SDL_GetWindowPosition(window->sdl, &cx, &cy);
  *x = cx, *y = cy;
}

void window_client_size(Window* window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdl, &w, &h);
  *width = w, *height = h;
}

void window_set_client_size(Window* window, int32_t width, int32_t height) {
  if (window->child) return;  // keeps the parent's size
  if (window_full_screen(window)) {
    window->windowed.w = width > 0 ? width : 1;
    window->windowed.h = height > 0 ? height : 1;
    return;
  }
  SDL_SetWindowSize(window->sdl, width > 0 ? width : 1, height > 0 ? height : 1);
}

void window_show(Window* window) {
  SDL_ShowWindow(window->sdl);
  cover_display_when_full_screen(window);
}

void cover_display_when_full_screen(Window* window) {
  const Uint32 flags = SDL_GetWindowFlags(window->sdl);
  if (!(flags & SDL_WINDOW_FULLSCREEN) || !(flags & SDL_WINDOW_SHOWN)) return;
  const int display = SDL_GetWindowDisplayIndex(window->sdl);
  SDL_Rect bounds;
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
  x11_cover_area(window->sdl, bounds.x, bounds.y, bounds.w, bounds.h);
}

void window_hide(Window* window) { SDL_HideWindow(window->sdl); }

bool window_set_full_screen(Window* window, bool on) {
  if (!window || window->child) return false;
  const Uint32 flags = SDL_GetWindowFlags(window->sdl);
  // A display mode of its own is full screen already, and stays so.
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN) return false;
  if (on == ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)) return true;
  SDL_Rect& w = window->windowed;
  if (on) {
    SDL_GetWindowPosition(window->sdl, &w.x, &w.y);
    SDL_GetWindowSize(window->sdl, &w.w, &w.h);
  }
  if (SDL_SetWindowFullscreen(window->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return false;
  // Without a window manager nobody else makes the window cover the
  // display, or gives it back its place and size.
  if (on) {
    cover_display_when_full_screen(window);
  } else if (w.w > 0 && w.h > 0) {
    SDL_SetWindowSize(window->sdl, w.w, w.h);
    SDL_SetWindowPosition(window->sdl, w.x, w.y);
    x11_cover_area(window->sdl, w.x, w.y, w.w, w.h);
  }
  return true;
}

bool window_full_screen(Window* window) {
  return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                       SDL_WINDOW_FULLSCREEN_DESKTOP;
}

bool window_visible(Window* window) {
  const Uint32 f = SDL_GetWindowFlags(window->sdl);
  return (f & SDL_WINDOW_SHOWN) && !(f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

bool window_minimised(Window* window) {
  return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void window_set_title(Window* window, const char* title) { SDL_SetWindowTitle(window->sdl, title); }

SDL_Window* window_sdl(Window* window) { return window->sdl; }

void set_cursor_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

bool open_url(const char* url) { return SDL_OpenURL(url) == 0; }

SDL_Renderer* window_acquire_renderer(Window* window, bool software) {
  if (window->surface_users > 0 || window->destroy_pending) return nullptr;
  const bool other_kind = window->renderer && window->renderer_software != software;
  if (window->renderer && (window->renderer_stale || other_kind) && window->renderer_users == 0) {
    drop_text_texture(window);
    SDL_DestroyRenderer(window->renderer);
    window->renderer = nullptr;
  }
  if (!window->renderer) window->renderer_stale = false;
  if (!window->renderer) {
    window->renderer = SDL_CreateRenderer(window->sdl, -1, software ? SDL_RENDERER_SOFTWARE : 0);
    // Without a framebuffer of the window, any renderer will do.
    if (!window->renderer && software) {
      software = false;
      window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
    }
    if (!window->renderer) return nullptr;
    window->renderer_software = software;
    // A renderer may need another kind of window: SDL then replaces the
    // window with a new top-level one, to be tied to the foreign window again.
    if ((window->child || window->owner_xid != 0) && !tie_to_foreign(window)) {
      SDL_DestroyRenderer(window->renderer);
      window->renderer = nullptr;
      return nullptr;
    }
  }
  ++window->renderer_users;
  return window->renderer;
}

void window_release_renderer(Window* window) {
  if (window->renderer_users > 0) --window->renderer_users;
  free_if_unused(window);
}

SDL_Surface* window_acquire_surface(Window* window) {
  if (window->renderer_users > 0 || window->destroy_pending) return nullptr;
  if (window->renderer) {
    // An idle renderer (kept from an earlier buffer) gives way.
    drop_text_texture(window);
    SDL_DestroyRenderer(window->renderer);
    window->renderer = nullptr;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
  if (!surface) return nullptr;
  ++window->surface_users;
  return surface;
}

void window_release_surface(Window* window) {
  if (window->surface_users > 0) --window->surface_users;
  free_if_unused(window);
}

SDL_Surface* window_current_surface(Window* window) {
  if (window->surface_users == 0) return nullptr;
  return SDL_GetWindowSurface(window->sdl);
}

void window_fill_black(Window* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  SDL_Surface* surface = window_current_surface(window);
  if (!surface || width <= 0 || height <= 0) return;
  SDL_Rect r{x, y, width, height};
  SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_Rect clipped;
  SDL_Rect all{0, 0, surface->w, surface->h};
  if (SDL_IntersectRect(&r, &all, &clipped)) SDL_UpdateWindowSurfaceRects(window->sdl, &clipped, 1);
}

}  // namespace lumo::platform
