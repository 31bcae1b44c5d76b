// A private virtual X server for the tests that open windows (the platform's
// and the player's), and a way of reading back what a window shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace lumo::testing_display {

// Bits per pixel of the private display's screen: 24 (stored in 32-bit
// pixels), or what the test binary was built for.
inline int display_depth() {
#ifdef LUMO_XVFB_DEPTH
  return LUMO_XVFB_DEPTH;
#else
  return 24;
#endif
}

// Starts Xvfb once per process on a free display (1024 x 768 at `depth`
// bits) and points DISPLAY at it, with SDL on X11. The server ends with its
// last client, or when the process ends. False when Xvfb is not installed or
// does not come up.
bool start_private_display(int depth);

// The same, then starts the platform's video system in this process.
bool ensure_display_at(int depth);
inline bool ensure_display() { return ensure_display_at(display_depth()); }

// Skips the test when no private display can be had.
#define LUMO_REQUIRE_DISPLAY()                                                 \
  do {                                                                         \
    if (!::lumo::testing_display::ensure_display()) GTEST_SKIP() << "no Xvfb"; \
  } while (0)

struct Rgb {
  int r, g, b;
};

// What the X server holds for the window's client area, row by row.
struct Capture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
bool capture_window(SDL_Window* window, Capture* out);

inline bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Whether the window's pixel at (x, y) is `expected` (within the tolerance),
// waiting up to a second for the server to have drawn it.
struct Probe {
  int x, y;
  Rgb expected;
};
::testing::AssertionResult window_shows(SDL_Window* window, const std::vector<Probe>& probes,
                                        int tolerance);

// The X window id of an SDL window, for xdotool.
unsigned long x11_window_id(SDL_Window* window);

}  // namespace lumo::testing_display
