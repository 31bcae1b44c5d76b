// True full screen: a borderless window covering its monitor, and back to the
// style and place it had.
#include <windows.h>

#include "platform/win32/window_win32.h"

namespace lumo::platform {

// Child windows and screen-saver windows are refused. Asking for the state the window already has
// succeeds without changing anything, so the saved style and rectangle are never overwritten by
// the full-screen ones.
bool window_set_full_screen(Window* window, bool on) {
  if (!window || window->child || window->screen_saver) return false;
  if (on == window->full_screen) return true;
  HWND hwnd = window->hwnd;
  if (on) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
    // The style, extended style and outer rectangle are saved before any change, so the else
    // branch can put them back exactly.
    window->saved_style = GetWindowLongPtrA(hwnd, GWL_STYLE);
    window->saved_ex_style = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    GetWindowRect(hwnd, &window->saved_rect);
    // No frame of any kind: the client area is the whole monitor.
    SetWindowLongPtrA(hwnd, GWL_STYLE,
                      (window->saved_style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE,
                      window->saved_ex_style & ~(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE |
                                                 WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    const RECT& r = monitor.rcMonitor;
    // SWP_FRAMECHANGED makes the new styles take effect. HWND_TOP raises the window above the
    // others while it covers the monitor.
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    SetWindowLongPtrA(hwnd, GWL_STYLE, window->saved_style);
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, window->saved_ex_style);
    const RECT& r = window->saved_rect;
    // A null insert-after together with SWP_NOZORDER keeps the window's current z order when it
    // leaves full screen.
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_NOZORDER);
  }
  window->full_screen = on;
  return true;
}

bool window_full_screen(Window* window) { return window && window->full_screen; }

}  // namespace lumo::platform
