// The presentation buffer on Windows: opening a style, the shown size and
// position, and the dispatch to the DIB section or the DirectDraw surfaces.
#include <cstdio>
#include <new>

#include "platform/win32/present_internal_win32.h"
#include "platform/win32/window_win32.h"

namespace lumo {
namespace {

constexpr const char* kNoMemory = "Out of memory.";
constexpr const char* kNoStyle = "No capable blitting style available.";
constexpr const char* k256Colours = "256 color mode not supported.";

// Holds the last error text, shared by all buffers. An empty string means no error. Each
// present_buffer_open clears it at the start.
char g_error[256] = "";

HWND hwnd_of(const PresentBuffer* b) { return static_cast<HWND>(b->win32.hwnd); }

// DEFAULT and DIB are the GDI styles. Every other style code takes the DirectDraw path.
bool is_directdraw_style(uint32_t style) {
  return style != PRESENT_STYLE_DEFAULT && style != PRESENT_STYLE_DIB;
}

// Finds where the client area sits inside the outer window and how large the frame is. Example:
// outer left 100 and client origin at screen x 108 give client_x 8; an outer width of 656 with a
// client width of 640 gives nonclient_width 16. The outer size is then taken from the target size
// plus these frame sizes.
void measure_window(PresentBuffer* b) {
  HWND hwnd = hwnd_of(b);
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  b->client_x = origin.x - outer.left;
  b->client_y = origin.y - outer.top;
  b->nonclient_width = (outer.right - outer.left) - client.right;
  b->nonclient_height = (outer.bottom - outer.top) - client.bottom;
  b->outer_width = outer_size_for_client(int32_t(b->target_width), b->nonclient_width);
  b->outer_height = outer_size_for_client(int32_t(b->target_height), b->nonclient_height);
}

// Copies the shared display snapshot into the buffer. It must run after display_mode_open or
// directdraw_open, because those fill the snapshot in.
void take_display_state(PresentBuffer* b) {
  const DisplayState& d = display();
  b->screen_width = d.screen_width;
  b->screen_height = d.screen_height;
  b->display_bits = d.desktop_bits;
}

}  // namespace

// A function-local static, built on first use and shared by the DIB path and the DirectDraw path.
DisplayState& display() {
  static DisplayState state;
  return state;
}

// snprintf keeps at most 255 characters plus the terminator.
void present_set_error(const char* text) { std::snprintf(g_error, sizeof g_error, "%s", text); }
bool present_has_error() { return g_error[0] != 0; }
const char* present_buffer_last_error() { return g_error; }

// The request is used once: the next display_mode_open or directdraw_open consumes it and resets
// it.
void present_buffer_request_display_mode(int32_t width, int32_t height, uint32_t depth_code) {
  display().requested = DisplayModeRequest{width, height, depth_code};
}

bool display_mode_open(bool full_screen) {
  // Refused while DirectDraw has users. present_buffer_open then falls back to directdraw_open,
  // which only adds one more use.
  if (directdraw().uses > 0) return false;
  DisplayState& d = display();
  if (full_screen && d.requested.complete()) {
    uint32_t depths[3];
    // Each depth from depth_sequence is tried in order. A mode that is set but reports another
    // depth is undone, and the next depth is tried. If no depth matches, any depth at the
    // requested size is accepted.
    const int count = depth_sequence(d.requested.depth_code, depths);
    bool done = false;
    for (int i = 0; i < count && !done; ++i) {
      if (!platform::display_mode_set(nullptr, d.requested.width, d.requested.height, depths[i]))
        continue;
      d.mode_changed = true;
      if (platform::screen_bits() == depths[i]) {
        done = true;
      } else {
        platform::display_mode_restore(nullptr);
      }
    }
    if (!done &&
        platform::display_mode_set_any_depth(nullptr, d.requested.width, d.requested.height)) {
      d.mode_changed = true;
    }
  }
  d.requested = {};
  d.screen_width = GetSystemMetrics(SM_CXSCREEN);
  d.screen_height = GetSystemMetrics(SM_CYSCREEN);
  d.desktop_bits = platform::screen_bits();
  // Bits are rounded up to whole bytes: 15 or 16 bits give 2 bytes, 24 give 3 and 32 give 4.
  d.bytes_per_pixel = (d.desktop_bits + 7) / 8;
  // Reference count: each successful open needs one display_mode_close. Only the last close
  // restores a changed mode.
  ++d.mode_users;
  return true;
}

void display_mode_close() {
  DisplayState& d = display();
  if (d.mode_users <= 0) return;
  if (--d.mode_users == 0 && d.mode_changed) {
    platform::display_mode_restore(nullptr);
    d.mode_changed = false;
  }
}

PresentBuffer* present_buffer_open(platform::Window* window, uint32_t width, uint32_t height,
                                   uint32_t open_flags) {
  // A zero size or a missing window is rejected without setting an error text.
  if (width == 0 || height == 0 || !window) return nullptr;
  // Cleared here so that present_has_error later tells whether this open set a message.
  g_error[0] = 0;
  PresentBuffer* b = new (std::nothrow) PresentBuffer;
  if (!b) {
    present_set_error(kNoMemory);
    return nullptr;
  }
  b->window = window;
  b->win32.hwnd = window->hwnd;
  b->width = width;
  b->height = height;
  b->target_width = width;
  b->target_height = height;
  b->style = open_flags & PRESENT_STYLE_MASK;
  const bool full_screen = (open_flags & PRESENT_FULL_SCREEN) != 0;
  // needs holds only the requested stretch bits. The open functions refuse a style that cannot
  // meet them.
  const uint32_t needs = open_flags & PRESENT_STRETCH_MASK;

  bool ok = false;
  if (is_directdraw_style(b->style)) {
    if (!directdraw_open(window->hwnd, full_screen)) {
      present_set_error("DirectDraw is not available");
    } else {
      b->win32.holds_directdraw = true;
      take_display_state(b);
      ok = open_directdraw_style(b, needs);
    }
  } else {
    // The GDI path counts display-mode users when it can, and joins an existing DirectDraw object
    // otherwise.
    if (display_mode_open(full_screen)) {
      b->win32.holds_display_mode = true;
    } else if (directdraw_open(window->hwnd, full_screen)) {
      b->win32.holds_directdraw = true;
    }
    if (b->win32.holds_display_mode || b->win32.holds_directdraw) {
      take_display_state(b);
      ok = open_dib(b, needs);
    }
  }
  b->changed_display_mode = display().mode_changed || directdraw().changed_mode;
  if (!ok) {
    // A generic message is set only when no specific one was. A display of 8 bits or fewer gets
    // the 256-colour message.
    if (!present_has_error()) present_set_error(b->display_bits <= 8 ? k256Colours : kNoStyle);
    // Close copes with a half-opened buffer, because it checks each holds_ flag and each handle
    // before releasing it.
    present_buffer_close(b);
    return nullptr;
  }
  // The window is held only on success, and close releases it only when holds_window is set.
  platform::window_hold(window);
  b->win32.holds_window = true;
  measure_window(b);
  present_buffer_set_position(b, 0, 0);
  b->win32.overlay_placed = true;
  return b;
}

void present_buffer_close(PresentBuffer* b) {
  if (!b) return;
  // Surfaces and the DIB are freed before the DirectDraw object and the display mode they depend
  // on. Each close function does nothing for the other path's resources.
  close_directdraw_style(b);
  close_dib(b);
  if (b->win32.holds_directdraw) directdraw_close();
  if (b->win32.holds_display_mode) display_mode_close();
  if (b->win32.holds_window) platform::window_release(b->window);
  delete b;
}

int present_buffer_lock(PresentBuffer* b) {
  if (!b) return 0;
  // A memory DC marks the DIB style. Its bits are always mapped, so locking just exposes them.
  if (b->win32.memory_dc) {
    b->pixels = b->win32.bits;
    b->pitch = b->win32.bits_pitch;
    return 1;
  }
  return lock_directdraw(b);
}

int present_buffer_unlock(PresentBuffer* b) {
  if (!b) return 0;
  if (b->win32.memory_dc) {
    b->pixels = nullptr;
    b->flags &= ~PRESENT_FLAG_REDRAW;
    return 1;
  }
  return unlock_directdraw(b);
}

int present_buffer_blit(PresentBuffer* b, const PresentRect* rects, uint32_t count) {
  if (!b) return 0;
  if (b->win32.memory_dc) return blit_dib(b, rects, count);
  return blit_directdraw(b, rects, count);
}

int present_buffer_set_target(PresentBuffer* b, uint32_t tw, uint32_t th) {
  if (!b) return 0;
  const bool both = take_target_size(b, tw, th, b->win32.overlay);
  // The frame is measured again because the outer size depends on the new target size.
  measure_window(b);
  return both;
}

int present_buffer_set_position(PresentBuffer* b, int32_t x, int32_t y) {
  if (!b) return 0;
  // While minimised, the position is left unchanged and 0 is returned.
  b->minimised = IsIconic(hwnd_of(b)) != 0;
  if (b->minimised) return 0;
  measure_window(b);
  POINT origin{0, 0};
  ClientToScreen(hwnd_of(b), &origin);
  b->offset_x = x;
  b->offset_y = y;
  // Screen place = client origin on screen + offset. Example: origin (108, 130) with offset (10,
  // 0) gives (118, 130).
  b->screen_x = origin.x + x;
  b->screen_y = origin.y + y;
  // A moved picture has to be drawn again.
  b->flags |= PRESENT_FLAG_REDRAW;
  place_overlay(b);
  return 1;
}

const char* present_buffer_style_name(const PresentBuffer* b) {
  return b ? present_style_name_of(b->style) : nullptr;
}

}  // namespace lumo
