// The player's window system: one window with its frame styles, its events,
// the renderer or surface its picture goes through, text output, message
// boxes and the display's modes. Built on SDL2 on Linux and on Win32 and GDI
// on Windows; nothing else in the player talks to either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifndef _WIN32
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
#endif

namespace lumo::platform {

// Starts the video system; false (with the reason on stderr) when no display
// can be opened. Every other call needs it, except the message boxes.
bool platform_init();
void platform_quit();

// --- Window ---------------------------------------------------------------

constexpr int32_t kDefaultPosition = INT32_MIN;  // let the system place the window

struct WindowOptions {
  const char* title = "Lumo Video Player";
  int32_t x = kDefaultPosition;  // outer (frame) position on the screen
  int32_t y = kDefaultPosition;
  int32_t client_width = 32;
  int32_t client_height = 32;
  int32_t style = 0;  // 0: caption and frame; 1, 2: borderless
  bool resizable = false;
  bool always_on_top = false;
  bool hidden = true;  // created hidden; window_show shows it
  // An existing X11 window (0: none). As parent, the window becomes its
  // child: at 0,0, as large as the parent, and it keeps that place and size
  // whatever is asked later. As owner, the window is transient for it. A
  // window that does not exist fails the creation.
  uint64_t parent_xid = 0;
  uint64_t owner_xid = 0;
  // A full-screen screen-saver run: the system commands that would switch
  // away from it are swallowed.
  bool screen_saver = false;
};

struct Window;

// Null when the window cannot be created (the caller reports
// "Error creating window.").
Window* window_create(const WindowOptions& options);
// The window disappears at once; while presentation buffers still use it,
// its record lives on until the last of them is closed. No quit event
// follows: the caller posts one when the window's end should end the loop.
void window_destroy(Window* window);

// Frame around the client area: left, top, right, bottom in pixels (all 0
// for borderless windows, or before the window manager has framed it).
struct FrameSizes {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
FrameSizes window_frame(Window* window);

// Outer position of the window on the screen (client position minus frame).
void window_position(Window* window, int32_t* x, int32_t* y);
void window_set_position(Window* window, int32_t x, int32_t y);
// Client area's position on the screen.
void window_client_position(Window* window, int32_t* x, int32_t* y);
void window_client_size(Window* window, int32_t* width, int32_t* height);
void window_set_client_size(Window* window, int32_t width, int32_t height);
void window_show(Window* window);
void window_hide(Window* window);
bool window_visible(Window* window);
bool window_minimised(Window* window);
void window_set_title(Window* window, const char* title);

// The desktop's full-screen state: the window covers its display without a
// frame, in the display's current mode. False when the window cannot change
// (a child of a foreign window, or one in a display mode of its own).
bool window_set_full_screen(Window* window, bool on);
bool window_full_screen(Window* window);

#ifndef _WIN32
SDL_Window* window_sdl(Window* window);

// The window shows pictures through either a renderer (textures scaled by the
// graphics system) or its own surface (pixels written in place); both cannot
// exist at once. Each acquire is paired with a release; the renderer or
// surface mode lasts while any user holds it. Null when it cannot be had.
// A software renderer draws straight into the window's framebuffer; the
// default one may go through a graphics library, which costs several passes
// over the picture where no hardware does the work.
SDL_Renderer* window_acquire_renderer(Window* window, bool software = false);
void window_release_renderer(Window* window);
SDL_Surface* window_acquire_surface(Window* window);
void window_release_surface(Window* window);
// The window surface as it is now (it is replaced when the window resizes);
// null when the window is not in surface mode.
SDL_Surface* window_current_surface(Window* window);
#endif

// Black fill of a rectangle of the client area. In surface mode it is painted
// and shown at once; in renderer mode every presented picture starts from a
// black window, so there is nothing to do.
void window_fill_black(Window* window, int32_t x, int32_t y, int32_t width, int32_t height);

// One line of text (the statistics line): drawn centred horizontally at
// `center_x` in the rectangle (x, y, width, height) of the client area,
// coloured text on an opaque background. In renderer mode the line is kept
// and drawn with every picture presented; in surface mode it is painted at
// once. An empty text removes the line. False when no font could be loaded.
struct Colour {
  uint8_t r, g, b;
};
bool window_draw_text_line(Window* window, const std::string& text, int32_t x, int32_t y,
                           int32_t width, int32_t height, int32_t center_x, Colour text_colour,
                           Colour background);
// Height and width in pixels the text takes in the line font; false without a font.
bool text_line_size(const std::string& text, int32_t* width, int32_t* height);
// Short texts over the picture, each centred at `center_x` (moved inside the
// client area when it would cross its edge) with its top at `y`, on an opaque
// background. They replace the ones set before; none removes them. Kept and
// drawn with every picture presented in renderer mode, painted at once in
// surface mode. False when no font could be loaded.
struct OverlayText {
  std::string text;
  int32_t center_x = 0, y = 0;
  Colour text_colour{255, 255, 255};
  Colour background{0, 0, 0};
};
bool window_set_overlays(Window* window, const std::vector<OverlayText>& texts);
#ifndef _WIN32
// Draws the kept text line and overlays through the renderer (renderer
// mode); the presentation buffer calls it before presenting.
void window_render_overlays(Window* window);
#endif

// Hides or shows the mouse cursor over the player's windows.
void set_cursor_visible(bool visible);

// Opens an address in the system's browser; false when it cannot.
bool open_url(const char* url);

// --- Events ---------------------------------------------------------------

enum class EventType {
  kNone,
  kQuit,  // the window was closed or the application asked to end
  kFocusGained,
  kFocusLost,
  kExpose,   // the window needs painting
  kMoved,    // x, y: new client position
  kResized,  // x, y: new client size
  kMinimised,
  kRestored,
  kKeyDown,     // key
  kChar,        // character: '\r', '\x1b', or one typed printable ASCII character
  kButtonDown,  // button, x, y (client coordinates)
  kButtonUp,
  kMouseMove,  // x, y
  kTimer,      // frame checks go on while the system runs a modal loop
  kWheel,      // wheel: steps, up (away from the user) positive; x, y; ctrl
  kDropFile,   // text: the name of one file dropped on the window
  kDropDone,   // the files of one drop have all come
};

enum class Key { kOther, kEnd, kHome, kLeft, kRight, kF, kF11, kPageUp, kPageDown };

enum class Button { kLeft, kRight, kMiddle };

struct Event {
  EventType type = EventType::kNone;
  Key key = Key::kOther;
  char character = 0;
  Button button = Button::kLeft;
  int32_t x = 0, y = 0;
  int32_t clicks = 1;  // button down: 2 for the second click of a double-click
  int32_t wheel = 0;
  bool ctrl = false;  // a Control key was held
  std::string text;
};

// Takes the next event without waiting; false when none is queued.
bool poll_event(Event* event);
// Waits up to `timeout_ms` for an event; false when none came.
bool wait_event(Event* event, int32_t timeout_ms);
// Puts a quit event on the queue (the window's destruction ends the loop).
void post_quit();

// While the system runs a modal loop of its own (a window being moved or
// sized, its menu open), the events of that time reach this handler at once
// instead of waiting in the queue, so that playback goes on. Without a
// handler they wait. Only window systems with such loops ever call it.
using EventHandler = void (*)(const Event& event, void* context);
void set_modal_event_handler(EventHandler handler, void* context);

// --- Message boxes --------------------------------------------------------

enum class BoxKind { kError, kInformation };

// Shows the text in a box with the title and waits for it to be closed. The
// text always reaches the terminal first, so that it is seen when no display
// can be opened: errors on stderr after their title, information (the help,
// the summary) alone on stdout. A box stays above `parent` when one is given.
// `subject` (the file concerned) is named on stderr only: "title: subject:
// text". Returns whether a box was shown.
bool show_message_box(const char* title, const char* text, BoxKind kind, Window* parent = nullptr,
                      const char* subject = nullptr);

// A question with the buttons Yes (Enter) and No (Escape, or closing the
// box); the question goes to stderr too. True only when Yes was chosen, so
// false without a display.
bool ask_yes_no(const char* title, const char* text, Window* parent = nullptr);

// --- Display --------------------------------------------------------------

struct DisplayInfo {
  int32_t width = 0, height = 0;
  uint32_t bits_per_pixel = 0;  // storage bits: 8, 16, 24 or 32; 0 for a layout SDL cannot
                                // describe (palette displays)
  uint32_t sdl_format = 0;
};
// The display the window is on (the first display for a null window): its
// current mode; for a child of a foreign window, the parent's size.
bool display_info(Window* window, DisplayInfo* info);

// Switches the window to full screen in a display mode of the given size and
// depth, when the display offers one; false when it does not.
bool display_mode_set(Window* window, int32_t width, int32_t height, uint32_t depth);
// Any mode of the given size, whatever its depth.
bool display_mode_set_any_depth(Window* window, int32_t width, int32_t height);
// Back to the desktop mode in a normal window.
void display_mode_restore(Window* window);

}  // namespace lumo::platform
