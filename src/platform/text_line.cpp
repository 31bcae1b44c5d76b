/*
 * Draws single lines of text into a window in one bundled font at 12 points. With a window
 * surface, text is painted straight into it and only that area is updated. With a renderer, each
 * line becomes a texture kept in the Window, and window_render_overlays must redraw those every
 * frame after the picture. Each draw or set call first destroys the textures it replaces.
 */
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/window_internal.h"

namespace lumo::platform {

namespace {

constexpr int kLinePointSize = 12;
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

}  // namespace

// The font is looked for only once; a failure is cached as null, so later calls fail at once
// without trying the files again.
TTF_Font* line_font() {
  static bool tried = false;
  static TTF_Font* font = nullptr;
  if (tried) return font;
  tried = true;
  // TTF_Init runs only when SDL_ttf is not yet started.
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
  // Files are tried in order, and the first that opens is kept.
  for (const char* file : kFontFiles) {
    font = TTF_OpenFont(file, kLinePointSize);
    if (font) break;
  }
  return font;
}

namespace {

// Shaded rendering gives opaque text on the background colour. The caller frees the returned
// surface; null means no font or a failed render.
SDL_Surface* render_line(const std::string& text, Colour fg, Colour bg) {
  TTF_Font* font = line_font();
  if (!font) return nullptr;
  return TTF_RenderUTF8_Shaded(font, text.c_str(), SDL_Colour{fg.r, fg.g, fg.b, 255},
                               SDL_Colour{bg.r, bg.g, bg.b, 255});
}

}  // namespace

// Destroys both the text line's texture and every overlay texture.
void drop_text_texture(Window* window) {
  if (window->text_texture) SDL_DestroyTexture(window->text_texture);
  window->text_texture = nullptr;
  window->has_text_line = false;
  for (Window::Overlay& o : window->overlays) SDL_DestroyTexture(o.texture);
  window->overlays.clear();
}

namespace {

void drop_line_texture(Window* window) {
  if (window->text_texture) SDL_DestroyTexture(window->text_texture);
  window->text_texture = nullptr;
  window->has_text_line = false;
}

void drop_overlays(Window* window) {
  for (Window::Overlay& o : window->overlays) SDL_DestroyTexture(o.texture);
  window->overlays.clear();
}

}  // namespace

bool text_line_size(const std::string& text, int32_t* width, int32_t* height) {
  TTF_Font* font = line_font();
  if (!font) return false;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return false;
  *width = w, *height = h;
  return true;
}

bool window_draw_text_line(Window* window, const std::string& text, int32_t x, int32_t y,
                           int32_t width, int32_t height, int32_t center_x, Colour fg, Colour bg) {
  // The previous line is dropped first, so empty text clears the line and still succeeds.
  drop_line_texture(window);
  if (text.empty()) return true;
  SDL_Surface* line = render_line(text, fg, bg);
  if (!line) return false;
  const SDL_Rect background{x, y, width, height};
  // The text is centred on center_x at the top of the background box; the clip keeps any overflow
  // inside that box.
  const SDL_Rect place{center_x - line->w / 2, y, line->w, line->h};
  SDL_Surface* surface = window_current_surface(window);
  bool ok = true;
  // With neither a surface nor a renderer, nothing is drawn and the call still returns true.
  if (surface) {
    SDL_FillRect(surface, &background, SDL_MapRGB(surface->format, bg.r, bg.g, bg.b));
    SDL_Rect clip = background, dest = place;
    SDL_SetClipRect(surface, &clip);
    SDL_BlitSurface(line, nullptr, surface, &dest);
    SDL_SetClipRect(surface, nullptr);
    SDL_Rect all{0, 0, surface->w, surface->h}, shown;
    // Only the part of the box inside the surface is pushed to the window.
    if (SDL_IntersectRect(&background, &all, &shown))
      SDL_UpdateWindowSurfaceRects(window->sdl, &shown, 1);
  } else if (window->renderer) {
    window->text_texture = SDL_CreateTextureFromSurface(window->renderer, line);
    ok = window->text_texture != nullptr;
    window->has_text_line = ok;
    window->text_background = background;
    window->text_background_colour = SDL_Colour{bg.r, bg.g, bg.b, 255};
    window->text_place = place;
  }
  SDL_FreeSurface(line);
  return ok;
}

bool window_set_overlays(Window* window, const std::vector<OverlayText>& texts) {
  drop_overlays(window);
  int client_width = 0, client_height = 0;
  SDL_GetWindowSize(window->sdl, &client_width, &client_height);
  SDL_Surface* surface = window_current_surface(window);
  bool ok = true;
  // A line that fails to render or upload makes the result false, but the remaining lines are
  // still drawn.
  for (const OverlayText& t : texts) {
    if (t.text.empty()) continue;
    SDL_Surface* line = render_line(t.text, t.text_colour, t.background);
    if (!line) {
      ok = false;
      continue;
    }
    // A little room around the text, and all of it inside the client area.
    const int w = line->w + 6, h = line->h;
    // The 3 pixels of padding on each side are included, and the box is pulled back inside the
    // client width. Example: client 200 wide, box 56 wide, centred at 190 gives x 144 rather than
    // 162. A box wider than the client starts at 0.
    const int x = std::max(0, std::min(t.center_x - w / 2, client_width - w));
    const SDL_Rect place{x, t.y, w, h};
    if (surface) {
      SDL_Rect box = place;
      SDL_FillRect(surface, &box,
                   SDL_MapRGB(surface->format, t.background.r, t.background.g, t.background.b));
      SDL_Rect text_at{x + 3, t.y, line->w, line->h};
      SDL_BlitSurface(line, nullptr, surface, &text_at);
      SDL_Rect all{0, 0, surface->w, surface->h}, shown;
      if (SDL_IntersectRect(&place, &all, &shown))
        SDL_UpdateWindowSurfaceRects(window->sdl, &shown, 1);
    } else if (window->renderer) {
      Window::Overlay o;
      o.texture = SDL_CreateTextureFromSurface(window->renderer, line);
      o.place = place;
      o.background = SDL_Colour{t.background.r, t.background.g, t.background.b, 255};
      if (o.texture) {
        window->overlays.push_back(o);
      } else {
        ok = false;
      }
    }
    SDL_FreeSurface(line);
  }
  return ok;
}

// Overlays are drawn first and the text line last, so the line lies on top. The line is clipped to
// its background box, as on the surface path, and the clip is removed afterwards.
void window_render_overlays(Window* window) {
  if (!window->renderer) return;
  for (const Window::Overlay& o : window->overlays) {
    SDL_SetRenderDrawColor(window->renderer, o.background.r, o.background.g, o.background.b, 255);
    SDL_RenderFillRect(window->renderer, &o.place);
    int w = 0, h = 0;
    SDL_QueryTexture(o.texture, nullptr, nullptr, &w, &h);
    const SDL_Rect text_at{o.place.x + 3, o.place.y, w, h};
    SDL_RenderCopy(window->renderer, o.texture, nullptr, &text_at);
  }
  if (!window->has_text_line) return;
  const SDL_Colour& c = window->text_background_colour;
  SDL_SetRenderDrawColor(window->renderer, c.r, c.g, c.b, 255);
  SDL_RenderFillRect(window->renderer, &window->text_background);
  SDL_RenderSetClipRect(window->renderer, &window->text_background);
  SDL_RenderCopy(window->renderer, window->text_texture, nullptr, &window->text_place);
  SDL_RenderSetClipRect(window->renderer, nullptr);
}

}  // namespace lumo::platform
