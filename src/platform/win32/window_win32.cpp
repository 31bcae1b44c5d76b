// The player's window on Win32: the class "LumoWin", the window styles of
// each window style switch, geometry, the cursor and the browser.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/window_win32.h"

namespace lumo::platform {
namespace {

constexpr int kIconResource = 101;
bool g_cursor_hidden = false;

// A preview inside a foreign parent gets only child styles, ignoring style and resizable;
// top-level windows get a caption only for style 0 and a sizing frame with a maximise box when
// resizable.
DWORD style_of(const WindowOptions& o) {
  if (o.parent_xid != 0) return WS_CHILD | WS_CLIPCHILDREN;
  DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  if (o.style == 0) style |= WS_CAPTION;
  if (o.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  return style;
}

// The modal frame is for top-level windows whose style is not 2; topmost applies to children as
// well.
DWORD ex_style_of(const WindowOptions& o) {
  DWORD ex = 0;
  if (o.parent_xid == 0 && o.style != 2) ex |= WS_EX_DLGMODALFRAME;
  if (o.always_on_top) ex |= WS_EX_TOPMOST;
  return ex;
}

// Deletes the record only once both window_destroy has run and no presentation buffer holds it;
// both paths call this, so whichever comes last frees it.
void free_if_unused(Window* window) {
  if (window->destroy_pending && window->users == 0) delete window;
}

}  // namespace

HINSTANCE module_instance() { return GetModuleHandleA(nullptr); }

bool cursor_hidden() { return g_cursor_hidden; }

uint32_t screen_bits() {
  HDC screen = GetDC(nullptr);
  // Bits per pixel times colour planes, for example 32 × 1 = 32.
  const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return static_cast<uint32_t>(bits);
}

bool platform_init() {
  WNDCLASSA existing{};
  // An already registered class counts as success, so repeated calls register it once.
  if (GetClassInfoA(module_instance(), kWindowClass, &existing)) return true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = window_procedure;
  wc.hInstance = module_instance();
  wc.hIcon = LoadIconA(module_instance(), MAKEINTRESOURCEA(kIconResource));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
  wc.hbrBackground = nullptr;                                  // painting leaves the picture alone
  wc.lpszClassName = kWindowClass;
  return RegisterClassA(&wc) != 0;
}

void platform_quit() { UnregisterClassA(kWindowClass, module_instance()); }

Window* window_create(const WindowOptions& o) {
  const DWORD style = style_of(o);
  const DWORD ex = ex_style_of(o);
  // A child's parent is its foreign parent; a top-level window is owned by owner_xid, which stays
  // null when that is zero.
  HWND parent =
      reinterpret_cast<HWND>(static_cast<uintptr_t>(o.parent_xid ? o.parent_xid : o.owner_xid));
  int x = o.x == kDefaultPosition ? CW_USEDEFAULT : o.x;
  int y = o.y == kDefaultPosition ? CW_USEDEFAULT : o.y;
  // Non-positive sizes become 1; AdjustWindowRectEx grows the client rectangle to the outer one,
  // so w and h include the frame and caption.
  RECT r{0, 0, o.client_width > 0 ? o.client_width : 1, o.client_height > 0 ? o.client_height : 1};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (o.parent_xid != 0) {
    // A preview fills its parent's client area.
    RECT client{};
    // When the parent's client area cannot be read, nothing has been allocated yet and null is
    // returned.
    if (!GetClientRect(parent, &client)) return nullptr;
    x = 0, y = 0, w = client.right, h = client.bottom;
  }
  Window* window = new Window;
  window->style = o.style;
  window->child = o.parent_xid != 0;
  window->screen_saver = o.screen_saver;
  // The record goes in as the creation parameter, then into GWLP_USERDATA below, so the window
  // procedure can reach it.
  window->hwnd = CreateWindowExA(ex, kWindowClass, o.title, style, x, y, w, h, parent, nullptr,
                                 module_instance(), window);
  if (!window->hwnd) {
    delete window;
    return nullptr;
  }
  SetWindowLongPtrA(window->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  // Files dropped on the window play next.
  if (!window->child) DragAcceptFiles(window->hwnd, TRUE);
  if (!o.hidden) window_show(window);
  return window;
}

void window_destroy(Window* window) {
  if (!window) return;
  // The user data is cleared first, so the handle no longer points at a record that may be deleted
  // below.
  SetWindowLongPtrA(window->hwnd, GWLP_USERDATA, 0);
  DestroyWindow(window->hwnd);
  window->destroy_pending = true;
  free_if_unused(window);
}

void window_hold(Window* window) { ++window->users; }

void window_release(Window* window) {
  // Extra releases stop at zero instead of going negative.
  if (window->users > 0) --window->users;
  free_if_unused(window);
}

FrameSizes window_frame(Window* window) {
  FrameSizes f;
  RECT outer{}, client{};
  // On failure the default FrameSizes is returned.
  if (!GetWindowRect(window->hwnd, &outer) || !GetClientRect(window->hwnd, &client)) return f;
  POINT origin{0, 0};
  ClientToScreen(window->hwnd, &origin);
  // The client origin less the outer rectangle gives each border; for example outer.left 100,
  // origin.x 108 gives left 8, and outer.right 756 with a 640-wide client gives right 756 − 108 −
  // 640 = 8.
  f.left = origin.x - outer.left;
  f.top = origin.y - outer.top;
  f.right = outer.right - origin.x - client.right;
  f.bottom = outer.bottom - origin.y - client.bottom;
  return f;
}

void window_position(Window* window, int32_t* x, int32_t* y) {
  RECT outer{};
  GetWindowRect(window->hwnd, &outer);
  *x = outer.left, *y = outer.top;
}

void window_set_position(Window* window, int32_t x, int32_t y) {
  // A child stays where its parent put it.
  if (window->child) return;
  if (window->full_screen) {
    // Kept for when the window leaves full screen.
    OffsetRect(&window->saved_rect, x - window->saved_rect.left, y - window->saved_rect.top);
    return;
  }
  SetWindowPos(window->hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void window_client_position(Window* window, int32_t* x, int32_t* y) {
  POINT origin{0, 0};
  ClientToScreen(window->hwnd, &origin);
  *x = origin.x, *y = origin.y;
}

void window_client_size(Window* window, int32_t* width, int32_t* height) {
  RECT client{};
  GetClientRect(window->hwnd, &client);
  *width = client.right, *height = client.bottom;
}

void window_set_client_size(Window* window, int32_t width, int32_t height) {
  if (window->child) return;
  const bool full = window->full_screen;
  // In full screen the saved styles are used, so the outer size matches the frame the window will
  // return to.
  const DWORD style =
      static_cast<DWORD>(full ? window->saved_style : GetWindowLongPtrA(window->hwnd, GWL_STYLE));
  const DWORD ex = static_cast<DWORD>(full ? window->saved_ex_style
                                           : GetWindowLongPtrA(window->hwnd, GWL_EXSTYLE));
  RECT r{0, 0, width > 0 ? width : 1, height > 0 ? height : 1};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  if (full) {
    // Kept for when the window leaves full screen.
    RECT& saved = window->saved_rect;
    // The saved left and top stay; only the outer width and height change.
    saved.right = saved.left + (r.right - r.left);
    saved.bottom = saved.top + (r.bottom - r.top);
    return;
  }
  SetWindowPos(window->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void window_show(Window* window) {
  // The frame is repainted with the window.
  SetWindowPos(window->hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  ShowWindow(window->hwnd, SW_SHOW);
  UpdateWindow(window->hwnd);
}

void window_hide(Window* window) { ShowWindow(window->hwnd, SW_HIDE); }

bool window_visible(Window* window) {
  // A minimised window counts as not visible.
  return IsWindowVisible(window->hwnd) && !IsIconic(window->hwnd);
}

bool window_minimised(Window* window) { return IsIconic(window->hwnd) != 0; }

void window_set_title(Window* window, const char* title) { SetWindowTextA(window->hwnd, title); }

void set_cursor_visible(bool visible) {
  // Only the flag is kept here; cursor_hidden reports it to the window procedure.
  g_cursor_hidden = !visible;
  // The window procedure answers the cursor requests; this one is for now.
  if (!visible) SetCursor(nullptr);
}

bool open_url(const char* url) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success with a value above 32; smaller values are error codes.
  return result > 32;
}

}  // namespace lumo::platform
