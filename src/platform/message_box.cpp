// Message boxes: the player's own box window first (it needs only a display
// and the line font); SDL's system box when the font is missing. The text
// reaches the terminal before the box waits, so that it is seen with no
// display at all.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/box_echo.h"
#include "platform/box_window.h"
#include "platform/platform.h"
#include "platform/quit_signal.h"
#include "platform/window_internal.h"

namespace lumo::platform {

namespace {

SDL_Window* sdl_of(Window* parent) {
  return parent && !parent->destroy_pending ? parent->sdl : nullptr;
}

// A display to try: the video system runs, or the environment names one.
// (Without one, starting the video system only adds noise to stderr.)
bool display_possible() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// The chosen button's index, or -1 when no box could be shown.
int show_box(const BoxRequest& r, Uint32 kind_flag) {
  // After a quit signal the text on the terminal is all there is.
  if (!display_possible() || quit_signalled()) return -1;
  const int chosen = box_window_run(r);
  if (chosen >= 0 || quit_signalled()) return chosen;
  // With a parent SDL uses its X11 box alone; without one it tries the
  // "zenity" helper first.
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < r.buttons.size(); ++i) {
    Uint32 flags = 0;
    if (static_cast<int>(i) == r.return_button) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (static_cast<int>(i) == r.escape_button) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, static_cast<int>(i), r.buttons[i].c_str()});
  }
  SDL_MessageBoxData box{};
  box.flags = kind_flag;
  box.window = r.parent;
  box.title = r.title.c_str();
  box.message = r.text.c_str();
  box.numbuttons = static_cast<int>(buttons.size());
  box.buttons = buttons.data();
  int id = -1;
  if (SDL_ShowMessageBox(&box, &id) != 0) return -1;
  return id >= 0 ? id : r.escape_button;  // closed without a button
}

}  // namespace

bool show_message_box(const char* title, const char* text, BoxKind kind, Window* parent,
                      const char* subject) {
  echo_box_text(title, text, kind, subject);
  BoxRequest r;
  r.title = title;
  r.text = text;
  r.buttons = {"OK"};
  r.parent = sdl_of(parent);
  return show_box(r, kind == BoxKind::kError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION) >=
         0;
}

bool ask_yes_no(const char* title, const char* text, Window* parent) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  std::fflush(stderr);
  BoxRequest r;
  r.title = title;
  r.text = text;
  r.buttons = {"Yes", "No"};
  r.return_button = 0;
  r.escape_button = 1;
  r.parent = sdl_of(parent);
  return show_box(r, SDL_MESSAGEBOX_INFORMATION) == 0;
}

}  // namespace lumo::platform
