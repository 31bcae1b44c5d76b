// Whether the mouse cursor is drawn into the screen's memory (a software
// cursor) or over it by the display hardware. A software cursor puts back
// what lay under it when it moves or hides, wiping what the player wrote
// there meanwhile: the primary surface is then written with the cursor
// hidden over the picture.
#include "platform/win32/present_internal_win32.h"

namespace lumo {
namespace {

constexpr const char* kProbeClass = "MouseTypeWind";
constexpr int kProbeSize = 32;

struct CursorTestCache {
  bool valid = false;
  HCURSOR cursor = nullptr;
  void* primary_pixels = nullptr;
  LONG pitch = 0;
  bool software = false;
};

CursorTestCache g_cache;

// ShowCursor counts: the cursor shows while the count is 0 or more. Each
// returns the change it made to the count.
int hide_cursor() {
  int change = 0;
  while (ShowCursor(FALSE) >= 0) --change;
  return change - 1;
}

int show_cursor() {
  int change = 0;
  while (ShowCursor(TRUE) < 0) ++change;
  return change + 1;
}

void undo_cursor_changes(int change) {
  for (; change > 0; --change) ShowCursor(FALSE);
  for (; change < 0; ++change) ShowCursor(TRUE);
}

COLORREF screen_pixel(POINT at) {
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Writes one byte of the primary at the point; the byte that was there.
bool write_primary_byte(IDirectDrawSurface* primary, POINT at, uint32_t bytes_per_pixel,
                        uint8_t value, uint8_t* old) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (FAILED(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  uint8_t* byte = static_cast<uint8_t*>(desc.lpSurface) +
                  static_cast<ptrdiff_t>(at.y) * desc.lPitch +
                  static_cast<ptrdiff_t>(at.x) * bytes_per_pixel;
  if (old) *old = *byte;
  *byte = value;
  primary->Unlock(nullptr);
  return true;
}

// A small window of our own under the cursor, so that what lies there is
// ours to change for a moment.
HWND create_probe_window(POINT at) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
  wc.lpszClassName = kProbeClass;
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kProbeClass, "", WS_POPUP,
                                at.x - kProbeSize / 2, at.y - kProbeSize / 2, kProbeSize,
                                kProbeSize, nullptr, nullptr, wc.hInstance, nullptr);
  if (window) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
    ValidateRect(window, nullptr);
  }
  return window;
}

bool run_cursor_test(IDirectDrawSurface* primary, uint32_t bytes_per_pixel) {
  POINT at{};
  const DisplayState& s = display();
  if (!GetCursorPos(&at) || at.x < 0 || at.y < 0 || at.x >= s.screen_width ||
      at.y >= s.screen_height)
    return false;
  const HCURSOR shape = GetCursor();
  HWND window = create_probe_window(at);
  int change = 0;
  change += hide_cursor();
  const COLORREF before = screen_pixel(at);
  change += show_cursor();
  uint8_t old = 0;
  bool software = false;
  if (write_primary_byte(primary, at, bytes_per_pixel, before == 0 ? 0xFF : 0, &old)) {
    change += hide_cursor();
    const COLORREF after = screen_pixel(at);
    software = after == before;
    if (!software) write_primary_byte(primary, at, bytes_per_pixel, old, nullptr);
  }
  undo_cursor_changes(change);
  SetCursor(shape);
  if (window) DestroyWindow(window);
  UnregisterClassA(kProbeClass, GetModuleHandleA(nullptr));
  return software;
}

}  // namespace

bool software_cursor_test(IDirectDrawSurface* primary, uint32_t bytes_per_pixel) {
  if (!primary || bytes_per_pixel == 0 || !GetSystemMetrics(SM_MOUSEPRESENT)) return false;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (FAILED(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  void* pixels = desc.lpSurface;
  const LONG pitch = desc.lPitch;
  primary->Unlock(nullptr);
  const HCURSOR cursor = GetCursor();
  CursorTestCache& c = g_cache;
  if (c.valid && c.cursor == cursor && c.primary_pixels == pixels && c.pitch == pitch)
    return c.software;
  c.software = run_cursor_test(primary, bytes_per_pixel);
  c.valid = true;
  c.cursor = cursor;
  c.primary_pixels = pixels;
  c.pitch = pitch;
  return c.software;
}

void hide_software_cursor_over(PresentBuffer* b) {
  if (!b->win32.software_cursor) return;
  CURSORINFO info{};
  info.cbSize = sizeof info;
  if (!GetCursorInfo(&info) || !(info.flags & CURSOR_SHOWING)) return;
  // The cursor's box, taken generously: 32 x 32 from its position.
  const RECT cursor{info.ptScreenPos.x - 32, info.ptScreenPos.y - 32, info.ptScreenPos.x + 32,
                    info.ptScreenPos.y + 32};
  const RECT picture{b->screen_x, b->screen_y, b->screen_x + static_cast<LONG>(b->width),
                     b->screen_y + static_cast<LONG>(b->height)};
  RECT overlap{};
  if (!IntersectRect(&overlap, &cursor, &picture)) return;
  while (ShowCursor(FALSE) >= 0) ++b->win32.cursor_hides;
  ++b->win32.cursor_hides;
}

}  // namespace lumo
