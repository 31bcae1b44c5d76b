#include <SDL.h>
#include <SDL_ttf.h>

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

TTF_Font* line_font() {
  static bool tried = false;
  static TTF_Font* font = nullptr;
  if (tried) return font;
  tried = true;
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
  for (const char* file : kFontFiles) {
    font = TTF_OpenFont(file, kLinePointSize);
    if (font) break;
  }
  return font;
}

namespace {

SDL_Surface* render_line(const std::string& text, Colour fg, Colour bg) {
  TTF_Font* font = line_font();
  if (!font) return nullptr;
  return TTF_RenderUTF8_Shaded(font, text.c_str(), SDL_Colour{fg.r, fg.g, fg.b, 255},
                               SDL_Colour{bg.r, bg.g, bg.b, 255});
}

}  // namespace

void drop_text_texture(Window* window) {
  if (window->text_texture) SDL_DestroyTexture(window->text_texture);
  window->text_texture = nullptr;
}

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
  drop_text_texture(window);
  window->has_text_line = false;
  if (text.empty()) return true;
  SDL_Surface* line = render_line(text, fg, bg);
  if (!line) return false;
  const SDL_Rect background{x, y, width, height};
  const SDL_Rect place{center_x - line->w / 2, y, line->w, line->h};
  SDL_Surface* surface = window_current_surface(window);
  bool ok = true;
  if (surface) {
    SDL_FillRect(surface, &background, SDL_MapRGB(surface->format, bg.r, bg.g, bg.b));
    SDL_Rect clip = background, dest = place;
    SDL_SetClipRect(surface, &clip);
    SDL_BlitSurface(line, nullptr, surface, &dest);
    SDL_SetClipRect(surface, nullptr);
    SDL_Rect all{0, 0, surface->w, surface->h}, shown;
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

void window_render_overlays(Window* window) {
  if (!window->has_text_line || !window->renderer) return;
  const SDL_Colour& c = window->text_background_colour;
  SDL_SetRenderDrawColor(window->renderer, c.r, c.g, c.b, 255);
  SDL_RenderFillRect(window->renderer, &window->text_background);
  SDL_RenderSetClipRect(window->renderer, &window->text_background);
  SDL_RenderCopy(window->renderer, window->text_texture, nullptr, &window->text_place);
  SDL_RenderSetClipRect(window->renderer, nullptr);
}

}  // namespace lumo::platform
