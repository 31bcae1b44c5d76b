// Black fills, the statistics line and the texts over the picture, painted with GDI into the
// window.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/window_win32.h"

namespace lumo::platform {

void window_fill_black(Window* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Empty or negative sizes paint nothing. The rectangle's right edge is exclusive: x 10 with
  // width 5 fills columns 10 to 14.
  if (!window || width <= 0 || height <= 0) return;
  HDC dc = GetDC(window->hwnd);
  const RECT r{x, y, x + width, y + height};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(window->hwnd, dc);
}

bool window_draw_text_line(Window* window, const std::string& text, int32_t x, int32_t y,
                           int32_t width, int32_t height, int32_t center_x, Colour text_colour,
                           Colour background) {
  if (!window) return false;
  HDC dc = GetDC(window->hwnd);
  SIZE extent{};
  // The text is measured with the window DC's current font so that it can be centred. With
  // center_x 200 and an extent of 60, it starts at x 170.
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SetTextColor(dc, RGB(text_colour.r, text_colour.g, text_colour.b));
  SetBkColor(dc, RGB(background.r, background.g, background.b));
  const RECT r{x, y, x + width, y + height};
  // The opaque rectangle wipes the previous line's longer text too.
  ExtTextOutA(dc, center_x - extent.cx / 2, y, ETO_OPAQUE | ETO_CLIPPED, &r, text.c_str(),
              static_cast<UINT>(text.size()), nullptr);
  ReleaseDC(window->hwnd, dc);
  return true;
}

bool window_set_overlays(Window* window, const std::vector<OverlayText>& texts) {
  if (!window) return false;
  RECT client{};
  GetClientRect(window->hwnd, &client);
  HDC dc = GetDC(window->hwnd);
  for (const OverlayText& t : texts) {
    SIZE extent{};
    GetTextExtentPoint32A(dc, t.text.c_str(), static_cast<int>(t.text.size()), &extent);
    // Kept inside the client area when the centre is near its edge.
    int32_t left = t.center_x - extent.cx / 2;
    // The right edge is checked first and the left edge second. With client.right 640, centre 620
    // and extent 100, left becomes 570, then 540. Text wider than the client area starts at 0 and
    // runs past the right edge.
    if (left + extent.cx > client.right) left = client.right - extent.cx;
    if (left < 0) left = 0;
    SetTextColor(dc, RGB(t.text_colour.r, t.text_colour.g, t.text_colour.b));
    SetBkColor(dc, RGB(t.background.r, t.background.g, t.background.b));
    // The opaque box is exactly the text's extent, so only the text's own background is painted.
    const RECT r{left, t.y, left + extent.cx, t.y + extent.cy};
    ExtTextOutA(dc, left, t.y, ETO_OPAQUE | ETO_CLIPPED, &r, t.text.c_str(),
                static_cast<UINT>(t.text.size()), nullptr);
  }
  ReleaseDC(window->hwnd, dc);
  return true;
}

// The text is measured on the screen DC, so the screen DC's default font is used and not any
// window's font. Both pointers must be valid, because they are written even when the measurement
// fails; ok tells the caller whether to trust the values.
bool text_line_size(const std::string& text, int32_t* width, int32_t* height) {
  HDC dc = GetDC(nullptr);
  SIZE extent{};
  const bool ok =
      GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent) != 0;
  ReleaseDC(nullptr, dc);
  *width = extent.cx;
  *height = extent.cy;
  return ok;
}

}  // namespace lumo::platform
