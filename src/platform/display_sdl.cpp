/*
 * Reports and switches the display mode of the display a window is on, through SDL. display_info
 * reads that display's current mode, and for a child window it replaces the size with the parent's
 * size. Both mode setters share one search over the display's list of modes. It takes the first
 * mode of the asked size, and of the asked storage depth unless any depth will do, that SDL will
 * both assign to the window and show full screen.
 */
#include <SDL.h>

#include "platform/platform.h"
#include "platform/window_internal.h"

namespace lumo::platform {

namespace {

int display_of(Window* window) {
  // A null window and a failed lookup (a negative index) both fall back to the first display.
  const int index = window ? SDL_GetWindowDisplayIndex(window->sdl) : 0;
  return index < 0 ? 0 : index;
}

// Depth as the display stores it: 32 for 24 colour bits in four bytes, 16
// for 15-bit modes.
uint32_t storage_bits(Uint32 format) { return SDL_BYTESPERPIXEL(format) * 8u; }

bool set_mode(Window* window, int32_t width, int32_t height, uint32_t depth, bool any_depth) {
  if (!window) return false;
  const int display = display_of(window);
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    if (mode.w != width || mode.h != height) continue;
    // Depth is compared in storage bits, so a mode with 24 colour bits held in four bytes matches
    // a request for 32.
    if (!any_depth && storage_bits(mode.format) != depth) continue;
    // When SDL refuses a mode, or refuses full screen, the search goes on with the next mode of
    // the same size instead of giving up.
    if (SDL_SetWindowDisplayMode(window->sdl, &mode) != 0) continue;
    if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) == 0) {
      cover_display_when_full_screen(window);
      return true;
    }
  }
  return false;
}

}  // namespace

bool display_info(Window* window, DisplayInfo* info) {
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display_of(window), &mode) != 0) return false;
  info->width = mode.w;
  info->height = mode.h;
  info->bits_per_pixel = storage_bits(mode.format);
  info->sdl_format = mode.format;
  // A child window's screen is its parent.
  if (window && window->child) {
    info->width = window->parent_width;
    info->height = window->parent_height;
  }
  return true;
}

bool display_mode_set(Window* window, int32_t width, int32_t height, uint32_t depth) {
  return set_mode(window, width, height, depth, false);
}

bool display_mode_set_any_depth(Window* window, int32_t width, int32_t height) {
  return set_mode(window, width, height, 0, true);
}

void display_mode_restore(Window* window) {
  if (!window) return;
  SDL_SetWindowFullscreen(window->sdl, 0);
  window->renderer_stale = true;
}

}  // namespace lumo::platform
