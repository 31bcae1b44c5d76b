/*
 * Attaches an SDL window to windows of other X11 programs, and moves it over a screen area, using
 * Xlib directly. x11_target gets the X display and window behind the SDL window, and fails when
 * SDL is not on X11. valid_id rejects impossible ids before any request is made. guarded wraps the
 * calls that touch a foreign window, so that an error from them marks failure instead of reaching
 * Xlib's default handler.
 */
#include "platform/foreign_window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumo::platform {
namespace {

// A foreign window may vanish at any moment; its errors must not end the
// process (Xlib's own handler does), so they are caught while it is used.
bool g_x_error = false;

// Only records that an error happened; the failed request is otherwise ignored.
int note_error(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

struct X11Target {
  Display* display = nullptr;
  ::Window window = 0;
};

bool x11_target(SDL_Window* sdl, X11Target* out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  out->display = info.info.x11.display;
  out->window = info.info.x11.window;
  return true;
}

// XIDs are 29 bits; larger numbers name no window.
bool valid_id(uint64_t id) { return id != 0 && id <= 0x1FFFFFFFu; }

// Runs `calls` with X errors caught; false when any of them failed.
template <typename Calls>
bool guarded(Display* display, Calls calls) {
  // This first sync delivers errors from earlier requests to the previous handler, so they are not
  // blamed on these calls.
  XSync(display, False);
  g_x_error = false;
  const auto previous = XSetErrorHandler(note_error);
  const bool ok = calls();
  // Waiting for the server here makes errors caused by the calls arrive while note_error is still
  // installed.
  XSync(display, False);
  XSetErrorHandler(previous);
  // Fails both when a call reports failure itself and when the server sent an error
  // asynchronously.
  return ok && !g_x_error;
}

}  // namespace

bool x11_adopt_as_child(SDL_Window* window, uint64_t parent, int32_t* width, int32_t* height) {
  X11Target t;
  if (!valid_id(parent) || !x11_target(window, &t)) return false;
  const ::Window p = static_cast<::Window>(parent);
  XWindowAttributes attributes;
  const bool ok = guarded(t.display, [&] {
    // A parent that does not exist makes this fail or raise a BadWindow error; either way the
    // adoption fails.
    if (!XGetWindowAttributes(t.display, p, &attributes)) return false;
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    // The tree is queried only to learn the current parent; the children list is freed unused.
    if (!XQueryTree(t.display, t.window, &root, &up, &children, &count)) return false;
    if (children) XFree(children);
    // A window that is already the parent's child is not reparented, so it keeps its place.
    if (up != p) XReparentWindow(t.display, t.window, p, 0, 0);
    return true;
  });
  if (!ok) return false;
  *width = attributes.width;
  *height = attributes.height;
  // The size is written only on success, taken from the attributes read inside the guard.
  return true;
}

bool x11_set_owner(SDL_Window* window, uint64_t owner) {
  X11Target t;
  if (!valid_id(owner) || !x11_target(window, &t)) return false;
  const ::Window o = static_cast<::Window>(owner);
  return guarded(t.display, [&] {
    XWindowAttributes attributes;
    // Checks that the owner exists first, so that a missing owner fails the call.
    if (!XGetWindowAttributes(t.display, o, &attributes)) return false;
    XSetTransientForHint(t.display, t.window, o);
    return true;
  });
}

void x11_cover_area(SDL_Window* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  X11Target t;
  // A zero or negative width or height leaves the window as it is.
  if (!x11_target(window, &t) || width <= 0 || height <= 0) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(t.display, t.window, &attributes)) return;
  if (attributes.x == x && attributes.y == y && attributes.width == width &&
      attributes.height == height)
    return;
  XMoveResizeWindow(t.display, t.window, x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XRaiseWindow(t.display, t.window);
  // No reply is needed, so a flush sends the requests without waiting for the server.
  XFlush(t.display);
}

}  // namespace lumo::platform
