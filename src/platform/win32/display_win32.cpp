// The screen's size and depth, and display-mode changes through the
// display settings of GDI.
#include <windows.h>

#include "platform/win32/window_win32.h"

namespace lumo::platform {

// For a child window, the client rectangle starts at 0,0, so right and bottom are the width and
// height. The result is false when either size is not positive.
bool display_info(Window* window, DisplayInfo* info) {
  if (window && window->child) {
    // A preview's screen is its parent's client area.
    RECT r{};
    GetClientRect(GetParent(window->hwnd), &r);
    info->width = r.right, info->height = r.bottom;
  } else {
    info->width = GetSystemMetrics(SM_CXSCREEN);
    info->height = GetSystemMetrics(SM_CYSCREEN);
  }
  info->bits_per_pixel = screen_bits();
  return info->width > 0 && info->height > 0;
}

namespace {

// A depth of 0 leaves bits per pixel out of dmFields, so the mode keeps its current depth.
// CDS_FULLSCREEN makes the change temporary rather than saved.
bool change(int32_t width, int32_t height, uint32_t depth) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  if (depth) {
    mode.dmBitsPerPel = depth;
    mode.dmFields |= DM_BITSPERPEL;
  }
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

}  // namespace

bool display_mode_set(Window*, int32_t width, int32_t height, uint32_t depth) {
  return change(width, height, depth);
}

bool display_mode_set_any_depth(Window*, int32_t width, int32_t height) {
  return change(width, height, 0);
}

// A null mode returns the display to its saved settings.
void display_mode_restore(Window*) { ChangeDisplaySettingsA(nullptr, 0); }

}  // namespace lumo::platform
