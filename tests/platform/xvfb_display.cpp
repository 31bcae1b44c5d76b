/*
 * Starts one Xvfb server per process, points DISPLAY and SDL's video driver at it, can bring the
 * platform layer up on it, and reads window contents back from the server as RGB values scaled to
 * 0-255. start_private_display and ensure_display_at share the file-local g_server, which records
 * for each step whether it was tried and whether it worked, so every later call returns the first
 * outcome. capture_window converts each X pixel through the image's channel masks, and
 * window_shows polls capture_window for up to a second until every probe matches. g_server's
 * destructor ends the server at process exit.
 */
#include "xvfb_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace lumo::testing_display {

namespace {

// Process-wide state: the Xvfb child's pid (-1 until spawned) and, for each of the two start
// steps, whether it was attempted and whether it succeeded.
struct Server {
  pid_t pid = -1;
  bool tried = false, started = false;
  bool platform_tried = false, platform_ready = false;
  // At exit the platform is shut down while its server is still running, then the server gets
  // SIGTERM and is reaped so no zombie remains; nothing happens if no child was spawned.
  ~Server() {
    if (pid > 0) {
      if (platform_ready) lumo::platform::platform_quit();
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};
Server g_server;

bool start_server(int depth) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // Xvfb writes the number of the display it took to the descriptor, so
  // parallel test processes never collide; it ends with its last client,
  // so a crashed test leaves no server behind.
  const std::string fd = std::to_string(fds[1]);
  const std::string screen = "1024x768x" + std::to_string(depth);
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",    "0",
                        screen.c_str(), "-nolisten",  "tcp",      "-terminate", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The child keeps the write end, which it is told about by number, loses the read end, and sends
  // its stderr to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that read returns end-of-file once Xvfb exits or closes the
  // descriptor, instead of blocking.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  // Recorded before the number is read so the destructor still terminates a server that never
  // reports one.
  g_server.pid = pid;
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Reads one character at a time until a newline, end-of-file, a read error or ten seconds
  // without data; a server that never reports leaves number empty and the start fails.
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return false;
  // A report of 3, for example, sets DISPLAY to :3; SDL is forced onto X11 and WAYLAND_DISPLAY
  // removed so windows are created on the X server that can be read back.
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

// A channel of an X pixel scaled to 0-255.
int channel(unsigned long pixel, unsigned long mask) {
  // A zero mask gives 0, which also keeps __builtin_ctzl away from zero, where its result is
  // undefined.
  if (mask == 0) return 0;
  // For example a red mask 0xF800 gives shift 11 and max 31, so a raw value of 16 becomes
  // 16*255/31 = 131; a 0xFF0000 mask gives max 255 and leaves values unchanged.
  const int shift = __builtin_ctzl(mask);
  const unsigned long max = mask >> shift;
  return int(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool start_private_display(int depth) {
  // Only the first call spawns a server; later calls return that result even when they pass
  // another depth.
  if (!g_server.tried) {
    g_server.tried = true;
    g_server.started = start_server(depth);
  }
  return g_server.started;
}

bool ensure_display_at(int depth) {
  if (!g_server.platform_tried) {
    g_server.platform_tried = true;
    // The platform is initialised only if the server came up, and this step is likewise attempted
    // once per process.
    g_server.platform_ready = start_private_display(depth) && lumo::platform::platform_init();
  }
  return g_server.platform_ready;
}

unsigned long x11_window_id(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version in info.version; a failed query or a
  // non-X11 window gives id 0.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

bool capture_window(SDL_Window* window, Capture* out) {
  const unsigned long id = x11_window_id(window);
  if (!id) return false;
  // A separate connection to the server named by DISPLAY, closed on every path once opened; out is
  // written only if the image is read.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XWindowAttributes attributes;
  bool ok = false;
  if (XGetWindowAttributes(display, id, &attributes)) {
    XImage* image = XGetImage(display, id, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image) {
      out->width = attributes.width;
      out->height = attributes.height;
      // Row-major storage, matching Capture::at: pixel (x, y) is at y * width + x.
      out->pixels.resize(size_t(out->width) * out->height);
      for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          out->pixels[size_t(y) * out->width + x] =
              Rgb{channel(p, image->red_mask), channel(p, image->green_mask),
                  channel(p, image->blue_mask)};
        }
      XDestroyImage(image);
      ok = true;
    }
  }
  XCloseDisplay(display);
  return ok;
}

::testing::AssertionResult window_shows(SDL_Window* window, const std::vector<Probe>& probes,
                                        int tolerance) {
  std::string last;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Each pass captures afresh and rebuilds last from scratch, so a failure reports only the final
  // attempt; the loop runs at least once.
  do {
    Capture c;
    if (!capture_window(window, &c)) {
      last = "window cannot be read";
    } else {
      last.clear();
      for (const Probe& p : probes) {
        if (p.x >= c.width || p.y >= c.height) {
          last += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ") outside the window;";
          continue;
        }
        const Rgb got = c.at(p.x, p.y);
        if (!near(got, p.expected, tolerance))
          last += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ") is " +
                  std::to_string(got.r) + "/" + std::to_string(got.g) + "/" +
                  std::to_string(got.b) + " not " + std::to_string(p.expected.r) + "/" +
                  std::to_string(p.expected.g) + "/" + std::to_string(p.expected.b) + ";";
      }
      if (last.empty()) return ::testing::AssertionSuccess();
    }
    // Lets SDL handle pending events before the next try, giving the window time to be drawn.
    SDL_PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return ::testing::AssertionFailure() << last;
}

}  // namespace lumo::testing_display
