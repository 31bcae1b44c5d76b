// The window record and the event queue shared by the Win32 files.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace lumo::platform {

constexpr const char* kWindowClass = "LumoWin";

struct Window {
  HWND hwnd = nullptr;
  int32_t style = 0;
  bool child = false;         // inside a foreign window (screen-saver preview)
  bool screen_saver = false;  // full-screen screen-saver run
  int32_t users = 0;          // presentation buffers on the window
  bool destroy_pending = false;
  // True full screen: the style and place to go back to.
  bool full_screen = false;
  LONG_PTR saved_style = 0, saved_ex_style = 0;
  RECT saved_rect{};
  int32_t wheel_rest = 0;  // wheel movement short of a whole step
};

// The instance the class and the resources belong to.
HINSTANCE module_instance();

// The window procedure turns messages into events.
LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void push_event(const Event& event);

// The names of a drop, as UTF-8 from the system's wide names.
std::vector<std::string> dropped_names(HDROP drop);

// Whether the cursor is hidden over the player's windows.
bool cursor_hidden();

// Bits per pixel of the screen as GDI reports it.
uint32_t screen_bits();

// A presentation buffer holds the window record until it is closed.
void window_hold(Window* window);
void window_release(Window* window);

}  // namespace lumo::platform
