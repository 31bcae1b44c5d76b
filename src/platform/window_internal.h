// The window record shared by the SDL implementation files.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace lumo::platform {

struct Window {
  SDL_Window* sdl = nullptr;
  int32_t style = 0;
  // A child of a foreign window: the parent's size stands for the screen's,
  // and the window stays at 0,0 with that size.
  bool child = false;
  uint64_t parent_xid = 0;
  uint64_t owner_xid = 0;  // foreign window the window is transient for
  int32_t parent_width = 0;
  int32_t parent_height = 0;
  SDL_Rect windowed{};  // client place and size before the full-screen state
  SDL_Renderer* renderer = nullptr;
  int renderer_users = 0;
  bool renderer_software = false;  // made with SDL_RENDERER_SOFTWARE
  // The window left a display mode of its own: a renderer made before draws
  // for the old mode and is replaced once nobody uses it.
  bool renderer_stale = false;
  int surface_users = 0;
  // Destroyed by the caller while a presentation buffer still used it: the
  // window is hidden and freed with the last release.
  bool destroy_pending = false;
  // The kept text line (renderer mode): its background rectangle, and the
  // rendered text with the place it is drawn at.
  bool has_text_line = false;
  SDL_Rect text_background{};
  SDL_Colour text_background_colour{};
  SDL_Texture* text_texture = nullptr;
  SDL_Rect text_place{};
  // The kept overlay texts (renderer mode), each on its own background.
  struct Overlay {
    SDL_Texture* texture = nullptr;
    SDL_Rect place{};
    SDL_Colour background{};
  };
  std::vector<Overlay> overlays;
};

// Whether the SDL video driver shows anything on a screen ("dummy",
// "offscreen" and the like do not).
bool shows_on_screen(const char* video_driver);

// A window in a display mode of its own: makes it cover the display when it
// is shown (SDL leaves that to a window manager).
void cover_display_when_full_screen(Window* window);

// The font of the text line and of the message boxes, loaded on first use;
// null when none loads (a failed load is not retried).
TTF_Font* line_font();

// Frees the kept text line's and overlays' textures (before their renderer
// goes).
void drop_text_texture(Window* window);

}  // namespace lumo::platform
