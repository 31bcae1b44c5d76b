// The Windows side of a presentation buffer: the DirectDraw surface and
// clipper of the DirectDraw styles, or the DIB section and its memory DC.
// Kept as plain pointers so that the player's files need no Windows headers.
#pragma once

#include <cstdint>

namespace lumo {

struct PresentWin32 {
  void* surface = nullptr;  // IDirectDrawSurface: the primary, an overlay or off-screen surface
  void* clipper = nullptr;  // IDirectDrawClipper
  bool primary = false;
  bool overlay = false;
  bool offscreen = false;
  bool overlay_shown = false;
  bool overlay_placed = false;  // hidden until the first unlock after the open
  bool software_cursor = false;
  int32_t cursor_hides = 0;
  uint8_t* raw_pixels = nullptr;  // handed back at unlock
  bool holds_directdraw = false;
  bool holds_display_mode = false;
  bool holds_window = false;
  // DIB section.
  void* bitmap = nullptr;  // HBITMAP
  uint8_t* bits = nullptr;
  int32_t bits_pitch = 0;
  void* previous_bitmap = nullptr;  // the memory DC's bitmap before ours
  void* memory_dc = nullptr;        // HDC
  void* hwnd = nullptr;             // the window the picture goes to
};

}  // namespace lumo
