// Shared between the Win32 files of the presentation buffer: the process's
// DirectDraw state and the display-mode users.
#pragma once

#include <ddraw.h>
#include <windows.h>

#include "platform/present_buffer.h"

namespace lumo {

struct DisplayModeRequest {
  int32_t width = 0, height = 0;
  uint32_t depth_code = 0;
  bool complete() const { return width > 0 && height > 0 && depth_code != 0; }
};

// Process-wide; the buffer runs on the player's thread only.
struct DirectDrawState {
  HMODULE library = nullptr;
  bool load_failed = false;
  IDirectDraw* object = nullptr;
  IDirectDrawSurface* primary = nullptr;
  int32_t uses = 0;
  bool changed_mode = false;
  uint32_t overlay_abilities = 0;
  uint32_t blit_abilities = 0;
  bool overlays = false;  // the hardware offers overlays at all
  DDPIXELFORMAT format{};
};

struct DisplayState {
  DisplayModeRequest requested;
  uint32_t bytes_per_pixel = 0;
  int32_t screen_width = 0, screen_height = 0;
  uint32_t desktop_bits = 0;
  uint32_t colour_key = 0;
  int32_t mode_users = 0;  // buffers counted by display_mode_open
  bool mode_changed = false;
};

DirectDrawState& directdraw();
DisplayState& display();

void present_set_error(const char* text);
bool present_has_error();

// Reference-counted DirectDraw object and primary surface; false with
// nothing held when they cannot be had.
bool directdraw_open(HWND window, bool full_screen);
void directdraw_close();

// Counts a GDI user of the display, changing its mode first when asked;
// refused (false) while DirectDraw is in use.
bool display_mode_open(bool full_screen);
void display_mode_close();

// Surface type of a DirectDraw pixel format, -1 when unsupported.
int surface_type_of(const DDPIXELFORMAT& format);

// The DirectDraw styles: the surface, its type and abilities.
bool open_directdraw_style(PresentBuffer* b, uint32_t needs);
void close_directdraw_style(PresentBuffer* b);
int lock_directdraw(PresentBuffer* b);
int unlock_directdraw(PresentBuffer* b);
int blit_directdraw(PresentBuffer* b, const PresentRect* rects, uint32_t count);
void place_overlay(PresentBuffer* b);

// The cursor test: true when the cursor is drawn into the screen's memory
// (cached while the cursor, the primary's memory and pitch stay the same).
bool software_cursor_test(IDirectDrawSurface* primary, uint32_t bytes_per_pixel);
// Before the primary is written: hides such a cursor when it is over the
// picture, counting the hides the unlock undoes.
void hide_software_cursor_over(PresentBuffer* b);

// The DIB section style.
bool open_dib(PresentBuffer* b, uint32_t needs);
void close_dib(PresentBuffer* b);
int blit_dib(PresentBuffer* b, const PresentRect* rects, uint32_t count);

}  // namespace lumo
