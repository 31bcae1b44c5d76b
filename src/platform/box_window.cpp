/*
 * Draws and runs a message box with SDL and SDL_ttf. box_window_run splits the text into lines,
 * lay_out sizes the window and places the buttons in a centred row, and run polls events until a
 * button, a key, the close button or a quit signal decides. It redraws through draw when the
 * window is exposed or focus moves. Lines split at tabs: each line's second piece starts at one
 * tab column shared by all lines, and later pieces at fixed tab stops. Events for other windows
 * are kept during the wait and pushed back onto the queue once the box is gone.
 */
#include "platform/box_window.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "platform/quit_signal.h"
#include "platform/window_internal.h"

namespace lumo::platform {

namespace {

constexpr int kMargin = 16;
constexpr int kButtonGap = 12;
constexpr int kMinButtonWidth = 80;
constexpr int kMinWidth = 240;
constexpr int kTabStop = 80;  // pixels between tab positions after the first
constexpr int kTabGap = 12;   // least room before the first tab's column
constexpr Uint32 kPollMs = 10;
// Other windows' events kept while the box waits; past this many the oldest
// mouse moves and the like are simply lost.
constexpr size_t kMaxKeptEvents = 4096;

const SDL_Colour kInk{0, 0, 0, 255};
const SDL_Colour kPaper{236, 236, 236, 255};
const SDL_Colour kButtonFace{214, 214, 214, 255};
const SDL_Colour kFocusFrame{40, 80, 160, 255};

// 0 for event types that name no window, such as quit; run keeps those too, since they do not
// match the box's id.
Uint32 window_of(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return e.key.windowID;
    case SDL_TEXTINPUT:
      return e.text.windowID;
    case SDL_TEXTEDITING:
      return e.edit.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    default:
      return 0;
  }
}

Uint32 map(SDL_Surface* s, SDL_Colour c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

// Draws an outline `thickness` pixels wide inside the rectangle, as four filled strips along its
// edges.
void frame(SDL_Surface* s, const SDL_Rect& r, int thickness, SDL_Colour c) {
  const SDL_Rect sides[] = {{r.x, r.y, r.w, thickness},
                            {r.x, r.y + r.h - thickness, r.w, thickness},
                            {r.x, r.y, thickness, r.h},
                            {r.x + r.w - thickness, r.y, thickness, r.h}};
  SDL_FillRects(s, sides, 4, map(s, c));
}

// Blits `text` centred on (x, y), or with its top-left corner there.
void put_text(SDL_Surface* s, TTF_Font* font, const std::string& text, int x, int y, SDL_Colour bg,
              bool centred) {
  // Empty pieces, such as between two tabs, draw nothing; a failed render is dropped.
  if (text.empty()) return;
  SDL_Surface* line = TTF_RenderUTF8_Shaded(font, text.c_str(), kInk, bg);
  if (!line) return;
  SDL_Rect dest{centred ? x - line->w / 2 : x, centred ? y - line->h / 2 : y, line->w, line->h};
  SDL_BlitSurface(line, nullptr, s, &dest);
  SDL_FreeSurface(line);
}

int text_width(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  // 0 for empty text or a failed measurement, so such a piece takes no room.
  if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

// Where each tab-separated piece of a line starts, and the line's width. The
// first tab goes to the box's tab column, later ones to the next tab position.
std::vector<int> piece_starts(TTF_Font* font, const std::vector<std::string>& pieces, int first_tab,
                              int* width) {
  // Example with first_tab 100: pieces "a" (10 px), "bb" (30 px), "c" start at 0, then max(10,
  // 100) = 100, then x = 130 moves to the next stop (130 / 80 + 1) * 80 = 160.
  std::vector<int> starts;
  int x = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i == 1)
      x = std::max(x, first_tab);
    else if (i > 1)
      x = (x / kTabStop + 1) * kTabStop;
    starts.push_back(x);
    x += text_width(font, pieces[i]);
  }
  *width = x;
  return starts;
}

std::vector<std::string> pieces_of(const std::string& line) {
  // There is always at least one piece, and n tabs give n + 1 pieces, empty ones included; a
  // leading tab therefore puts the text at the tab column.
  std::vector<std::string> pieces(1);
  for (const char c : line) {
    if (c == '\t') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

int line_width(TTF_Font* font, const std::string& line, int first_tab) {
  int width = 0;
  piece_starts(font, pieces_of(line), first_tab, &width);
  return width;
}

void put_line(SDL_Surface* s, TTF_Font* font, const std::string& line, int first_tab, int x, int y,
              SDL_Colour bg) {
  const std::vector<std::string> pieces = pieces_of(line);
  int width = 0;
  const std::vector<int> starts = piece_starts(font, pieces, first_tab, &width);
  for (size_t i = 0; i < pieces.size(); ++i)
    put_text(s, font, pieces[i], x + starts[i], y, bg, false);
}

struct Layout {
  int width = 0, height = 0, line_skip = 0;
  int first_tab = 0;
  std::vector<SDL_Rect> buttons;
};

Layout lay_out(TTF_Font* font, const BoxRequest& r, const std::vector<std::string>& lines) {
  Layout l;
  l.line_skip = TTF_FontLineSkip(font);
  l.first_tab = box_tab_column(font, lines);
  int widest = 0;
  for (const std::string& line : lines)
    widest = std::max(widest, line_width(font, line, l.first_tab));
  // Example: three lines with a line skip of 20 give buttons 30 high and a height of 16 + 60 + 16
  // + 30 + 16 = 138. A label 20 px wide gets a button of max(80, 44) = 80.
  const int button_height = l.line_skip + 10;
  std::vector<int> widths;
  int row_width = 0;
  for (const std::string& label : r.buttons) {
    int w = 0, h = 0;
    TTF_SizeUTF8(font, label.c_str(), &w, &h);
    widths.push_back(std::max(kMinButtonWidth, w + 24));
    // The gap is counted before every button but the first.
    row_width += widths.back() + (widths.size() > 1 ? kButtonGap : 0);
  }
  l.width = std::max({kMinWidth, widest, row_width}) + 2 * kMargin;
  l.height =
      kMargin + static_cast<int>(lines.size()) * l.line_skip + kMargin + button_height + kMargin;
  // A box larger than the screen keeps its buttons; the text is cut.
  SDL_Rect usable;
  // Clamped to the usable area of display 0, but never below kMinWidth or two button heights. The
  // buttons are placed from the clamped height, so they stay inside the window.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    l.width = std::min(l.width, std::max(usable.w, kMinWidth));
    l.height = std::min(l.height, std::max(usable.h, 2 * button_height));
  }
  int x = (l.width - row_width) / 2;
  const int y = l.height - kMargin - button_height;
  for (const int w : widths) {
    l.buttons.push_back(SDL_Rect{x, y, w, button_height});
    x += w + kButtonGap;
  }
  return l;
}

void draw(SDL_Window* window, TTF_Font* font, const BoxRequest& r,
          const std::vector<std::string>& lines, const Layout& l, int focus) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return;
  SDL_FillRect(s, nullptr, map(s, kPaper));
  // The text is clipped to end kMargin above the button row, so text cut short never draws over
  // the buttons.
  const SDL_Rect text_area{kMargin, kMargin, l.width - 2 * kMargin,
                           std::max(0, l.buttons.empty() ? l.height : l.buttons[0].y - kMargin)};
  SDL_SetClipRect(s, &text_area);
  for (size_t i = 0; i < lines.size(); ++i) {
    put_line(s, font, lines[i], l.first_tab, kMargin, kMargin + static_cast<int>(i) * l.line_skip,
             kPaper);
  }
  SDL_SetClipRect(s, nullptr);
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    const SDL_Rect& b = l.buttons[i];
    SDL_FillRect(s, &b, map(s, kButtonFace));
    const bool focused = static_cast<int>(i) == focus;
    // The focused button gets a 2-pixel blue frame, the others a 1-pixel ink frame.
    frame(s, b, focused ? 2 : 1, focused ? kFocusFrame : kInk);
    put_text(s, font, r.buttons[i], b.x + b.w / 2, b.y + b.h / 2, kButtonFace, true);
  }
  SDL_UpdateWindowSurface(window);
}

// -1 when the point is on no button.
int button_at(const Layout& l, int x, int y) {
  const SDL_Point p{x, y};
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    if (SDL_PointInRect(&p, &l.buttons[i])) return static_cast<int>(i);
  }
  return -1;
}

// Waits for the choice; events of other windows go to `kept`.
int run(SDL_Window* window, TTF_Font* font, const BoxRequest& r,
        const std::vector<std::string>& lines, const Layout& l, std::vector<SDL_Event>& kept) {
  // Tabs have no gap of their own: a piece before the first tab is padded to first_tab, so a
  // longer piece pushes the next one along.
  const Uint32 id = SDL_GetWindowID(window);
  const int count = static_cast<int>(r.buttons.size());
  // std::clamp needs count >= 1, which box_window_run ensures by refusing an empty button list.
  int focus = std::clamp(r.return_button, 0, count - 1);
  int pressed = -1;
  draw(window, font, r, lines, l, focus);
  for (;;) {
    // Polled: while waiting, SDL 2.26 aims its wake-up events at a shown
    // window (the box); on X11 one that arrives after the box is destroyed
    // is an X error that ends the program.
    if (quit_signalled()) return r.escape_button;
    SDL_Event e;
    if (!SDL_PollEvent(&e)) {
      SDL_Delay(kPollMs);
      continue;
    }
    if (window_of(e) != id) {
      // Past kMaxKeptEvents, later events for other windows are dropped.
      if (kept.size() < kMaxKeptEvents) kept.push_back(e);
      continue;
    }
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return r.escape_button;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          draw(window, font, r, lines, l, focus);
        }
        break;
      case SDL_KEYDOWN:
        switch (e.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE:
            // Return, keypad Enter and Space choose the focused button.
            return focus;
          case SDLK_ESCAPE:
            return r.escape_button;
          case SDLK_TAB:
          case SDLK_RIGHT:
            // Focus wraps around: with 3 buttons, Left from 0 gives (0 + 3 - 1) % 3 = 2.
            focus = (focus + 1) % count;
            break;
          case SDLK_LEFT:
            focus = (focus + count - 1) % count;
            break;
          default:
            // Other keys go straight to the next poll and skip the redraw.
            continue;
        }
        draw(window, font, r, lines, l, focus);
        break;
      case SDL_MOUSEBUTTONDOWN:
        // A click counts only when the left button is pressed and released on the same box button;
        // a release anywhere else cancels it.
        if (e.button.button == SDL_BUTTON_LEFT) pressed = button_at(l, e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && pressed >= 0 &&
            button_at(l, e.button.x, e.button.y) == pressed) {
          return pressed;
        }
        pressed = -1;
        break;
      default:
        break;
    }
  }
}

}  // namespace

// Ignores lines without a tab. When no line has one, the column is just kTabGap.
int box_tab_column(TTF_Font* font, const std::vector<std::string>& lines) {
  // One column for every line, so that a long switch does not push its line
  // out of step with the others.
  int widest = 0;
  for (const std::string& line : lines) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) widest = std::max(widest, text_width(font, line.substr(0, tab)));
  }
  return widest + kTabGap;
}

std::vector<int> box_piece_starts(TTF_Font* font, const std::string& line, int first_tab) {
  int width = 0;
  return piece_starts(font, pieces_of(line), first_tab, &width);
}

std::vector<std::string> box_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      // Carriage returns are dropped, so CRLF text splits like LF text.
      lines.back() += c;
    }
  }
  // "a\n\n" splits into "a", "", "" and ends as "a", ""; empty text gives a single empty line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();  // a final line end
  return lines;
}

// -1 without buttons, video, a font on a screen driver, or a window; otherwise the index of the
// chosen button or the escape button.
int box_window_run(const BoxRequest& r) {
  if (r.buttons.empty()) return -1;
  install_quit_signals();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
  // A box on a driver without a screen would wait for ever.
  TTF_Font* font = shows_on_screen(SDL_GetCurrentVideoDriver()) ? line_font() : nullptr;
  SDL_Window* window = nullptr;
  if (font) {
    const std::vector<std::string> lines = box_lines(r.text);
    const Layout l = lay_out(font, r, lines);
    // The window is created hidden, so it is made modal for its parent before it first shows.
    window = SDL_CreateWindow(r.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              l.width, l.height, SDL_WINDOW_HIDDEN);
    if (window) {
      if (r.parent) SDL_SetWindowModalFor(window, r.parent);
      SDL_ShowWindow(window);
      SDL_RaiseWindow(window);
      SDL_SetWindowInputFocus(window);
      // The player may hide the pointer over its own window (/C); over the
      // box it is needed.
      const int pointer = SDL_ShowCursor(SDL_QUERY);
      SDL_ShowCursor(SDL_ENABLE);
      std::vector<SDL_Event> kept;
      const int chosen = run(window, font, r, lines, l, kept);
      SDL_DestroyWindow(window);
      // The pointer is hidden again only if it was hidden before the box.
      if (pointer == SDL_DISABLE) SDL_ShowCursor(SDL_DISABLE);
      // The kept events are pushed after the box is destroyed, in the order they came, so the
      // other windows still get the keys and resizes from the wait.
      for (SDL_Event& e : kept) SDL_PushEvent(&e);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return chosen;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return -1;
}

}  // namespace lumo::platform
