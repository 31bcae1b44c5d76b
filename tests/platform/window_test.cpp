// The window, its events, text line and display modes on a private X server.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/present_buffer.h"
#include "xvfb_display.h"

namespace lumo::platform {
namespace {

using testing_display::Probe;
using testing_display::Rgb;
using testing_display::window_shows;

class WindowDisplay : public ::testing::Test {
 protected:
  void SetUp() override { LUMO_REQUIRE_DISPLAY(); }
  void TearDown() override {
    present_buffer_close(buffer_);
    window_destroy(window_);
  }
  // Style 2 is the default; the options place the window at the origin and show it.
  void make_window(int w, int h, int style = 2) {
    WindowOptions o;
    o.x = 0, o.y = 0, o.client_width = w, o.client_height = h, o.style = style, o.hidden = false;
    window_ = window_create(o);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  // Events arriving within the time, in order.
  std::vector<Event> collect(int ms) {
    std::vector<Event> events;
    Event e;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Each wait returns after at most 20 ms, so the loop ends soon after the deadline, and events
    // are kept in arrival order.
    while (std::chrono::steady_clock::now() < end)
      if (wait_event(&e, 20)) events.push_back(e);
    return events;
  }
  Window* window_ = nullptr;
  PresentBuffer* buffer_ = nullptr;
};

TEST_F(WindowDisplay, StylesAndPlacement) {
  struct Case {
    int style;
    bool on_top;
    bool borderless;
  } cases[] = {{0, false, false}, {1, true, true}, {2, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    WindowOptions o;
    o.style = c.style, o.always_on_top = c.on_top, o.client_width = 120, o.client_height = 70;
    Window* w = window_create(o);
    ASSERT_NE(w, nullptr);
    const Uint32 flags = SDL_GetWindowFlags(window_sdl(w));
    EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, c.borderless);
    EXPECT_EQ((flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0, c.on_top);
    // The options here leave hidden at its default, and the window must not be visible.
    EXPECT_FALSE(window_visible(w));  // created hidden
    window_show(w);
    EXPECT_TRUE(window_visible(w));
    int32_t cw = 0, ch = 0;
    window_client_size(w, &cw, &ch);
    EXPECT_EQ(cw, 120);
    EXPECT_EQ(ch, 70);
    // Outer position = client position - frame, both ways.
    window_set_position(w, 40, 30);
    // Pumps events so that the move has arrived before the positions are read back.
    SDL_PumpEvents();
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    window_position(w, &x, &y);
    window_client_position(w, &cx, &cy);
    const FrameSizes f = window_frame(w);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(cx, 40 + f.left);
    EXPECT_EQ(cy, 30 + f.top);
    window_destroy(w);
  }
}

TEST_F(WindowDisplay, KeysCharactersAndMouse) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  make_window(100, 80);
  // Events from window start-up are read and dropped so that they do not mix with the typed input.
  collect(200);  // the window's own start-up events
  const std::string id = std::to_string(testing_display::x11_window_id(window_sdl(window_)));
  const std::string cmd = "xdotool windowfocus --sync " + id +
                          " key Return space period Escape End Home Left Right a f F11 Prior Next"
                          " 9 mousemove --window " +
                          id +
                          " 10 20 click 3 click --repeat 2 --delay 50 1"
                          " click 4 keydown ctrl click 5 keyup ctrl >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string keys, chars, mouse;
  for (const Event& e : collect(500)) {
    switch (e.type) {
      case EventType::kKeyDown:
        // Each key-down adds the letter at its key's index; keys with no code of their own are
        // index 0 and show as 'k'.
        keys += "kEHLRfFUD"[int(e.key)];
        break;
      case EventType::kChar:
        chars += e.character;
        break;
      case EventType::kButtonDown:
        mouse += 'D';
        mouse += std::to_string(int(e.button));
        mouse += '@';
        mouse += std::to_string(e.x);
        mouse += ',';
        mouse += std::to_string(e.y);
        mouse += 'x';
        mouse += std::to_string(e.clicks);
        mouse += ' ';
        break;
      case EventType::kButtonUp:
        mouse += 'U';
        mouse += std::to_string(int(e.button));
        mouse += ' ';
        break;
      case EventType::kWheel:
        mouse += 'W';
        mouse += std::to_string(e.wheel);
        mouse += e.ctrl ? "c" : "";
        mouse += '@';
        mouse += std::to_string(e.x);
        mouse += ',';
        mouse += std::to_string(e.y);
        mouse += ' ';
        break;
      default:
        break;
    }
  }
  // Every key is a key-down; Enter and Escape are characters too, and so is
  // every printable character typed.
  EXPECT_EQ(keys, "kkkkEHLRkfFUDkk");  // the last one Ctrl
  // The literal is split because \x1b followed by 'a' and 'f' would be read as a single hex
  // escape.
  EXPECT_EQ(chars,
            "\r .\x1b"
            "af9");
  // Button 3 arrives as button 1 and button 1 as button 0; the repeated click is counted as a
  // double click (x2). Buttons 4 and 5 become wheel steps +1 and -1, the second flagged with Ctrl.
  EXPECT_EQ(mouse, "D1@10,20x1 U1 D0@10,20x1 U0 D0@10,20x2 U0 W1@10,20 W-1c@10,20 ");
}

// A drop comes as one event per file, then one for its end.
TEST_F(WindowDisplay, DroppedFiles) {
  make_window(60, 40);
  collect(100);
  SDL_Event e{};
  // Drop events are pushed straight into the SDL queue; the begin event gives no event here, and
  // the file names are copied with SDL_strdup.
  e.type = SDL_DROPBEGIN;
  SDL_PushEvent(&e);
  for (const char* name : {"/tmp/one.lm2", "/tmp/two words.lum"}) {
    e = SDL_Event{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(name);
    SDL_PushEvent(&e);
  }
  e = SDL_Event{};
  e.type = SDL_DROPCOMPLETE;
  SDL_PushEvent(&e);
  std::string seen;
  for (const Event& event : collect(200)) {
    if (event.type == EventType::kDropFile) seen += event.text + "|";
    if (event.type == EventType::kDropDone) seen += "done";
  }
  // The name with a space arrives whole, and the end of the drop comes after both names.
  EXPECT_EQ(seen, "/tmp/one.lm2|/tmp/two words.lum|done");
}

TEST_F(WindowDisplay, WindowEventsAndQuit) {
  make_window(50, 50);
  collect(100);
  window_set_client_size(window_, 80, 60);
  bool resized = false;
  for (const Event& e : collect(300))
    if (e.type == EventType::kResized && e.x == 80 && e.y == 60) resized = true;
  EXPECT_TRUE(resized);

  // Moves and focus changes made by someone else, as a user would.
  if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
    WindowOptions o;
    o.x = 300, o.y = 300, o.hidden = false;
    Window* other = window_create(o);
    ASSERT_NE(other, nullptr);
    const std::string id = std::to_string(testing_display::x11_window_id(window_sdl(window_)));
    const std::string other_id = std::to_string(testing_display::x11_window_id(window_sdl(other)));
    // Runs one tool command and then reports whether an event of the type, and at the position
    // when one is given, arrives within 300 ms.
    auto has = [&](const std::string& command, EventType type, int x = -1, int y = -1) {
      if (std::system(("xdotool " + command + " >/dev/null 2>&1").c_str()) != 0) return false;
      for (const Event& e : collect(300))
        if (e.type == type && (x < 0 || (e.x == x && e.y == y))) return true;
      return false;
    };
    // Not checked: it only makes sure the window has focus, so that focusing the other window can
    // take it away.
    has("windowfocus --sync " + id, EventType::kFocusGained);
    EXPECT_TRUE(has("windowfocus --sync " + other_id, EventType::kFocusLost));
    EXPECT_TRUE(has("windowfocus --sync " + id, EventType::kFocusGained));
    EXPECT_TRUE(has("windowmove --sync " + id + " 33 22", EventType::kMoved, 33, 22));
    window_destroy(other);
  }
  post_quit();
  Event e;
  // Earlier events were drained by collect, so the quit is the next event.
  ASSERT_TRUE(wait_event(&e, 1000));
  EXPECT_EQ(e.type, EventType::kQuit);
}

// The statistics line: kept and drawn with each picture through the
// renderer, painted at once on the window surface.
TEST_F(WindowDisplay, TextLineInBothModes) {
  int32_t tw = 0, th = 0;
  // Without a font the size cannot be measured, and the test is skipped.
  if (!text_line_size("Fr: 1", &tw, &th)) GTEST_SKIP() << "no font";
  EXPECT_GT(tw, 10);
  EXPECT_GT(th, 8);
  for (uint32_t style : {2u, 10u}) {
    SCOPED_TRACE(style);
    make_window(200, 60);
    // A 64 x 40 picture placed at y = 20 leaves the top 20 rows free for an 18-pixel line across
    // the 200-pixel window.
    buffer_ = present_buffer_open(window_, 64, 40, style);
    ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
    present_buffer_set_position(buffer_, 0, 20);
    ASSERT_EQ(present_buffer_lock(buffer_), 1);
    for (uint32_t y = 0; y < 40; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        reinterpret_cast<uint32_t*>(buffer_->pixels + y * buffer_->pitch)[x] = 0x0000FF;
    present_buffer_unlock(buffer_);
    present_buffer_blit(buffer_, nullptr, 0);
    const std::string text = "Fr: 12, FPS: 25.0, Buf: 100%";
    ASSERT_TRUE(window_draw_text_line(window_, text, 0, 0, 200, 18, 100, Colour{255, 255, 0},
                                      Colour{40, 40, 40}));
    // A second blit after the line is drawn must keep the line in both modes.
    present_buffer_blit(buffer_, nullptr, 0);
    // The line's background, and yellow somewhere in its middle.
    EXPECT_TRUE(
        window_shows(window_sdl(window_), {{1, 1, Rgb{40, 40, 40}}, {10, 30, Rgb{0, 0, 255}}}, 2));
    testing_display::Capture c;
    ASSERT_TRUE(testing_display::capture_window(window_sdl(window_), &c));
    int yellow = 0;
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 200; ++x)
        if (testing_display::near(c.at(x, y), Rgb{255, 255, 0}, 40)) ++yellow;
    EXPECT_GT(yellow, 20);
    for (int y = 0; y < 18; ++y) {  // centred: nothing at the edges
      EXPECT_TRUE(testing_display::near(c.at(2, y), Rgb{40, 40, 40}, 2)) << y;
      EXPECT_TRUE(testing_display::near(c.at(197, y), Rgb{40, 40, 40}, 2)) << y;
    }
    TearDown();
    buffer_ = nullptr, window_ = nullptr;
  }
}

TEST_F(WindowDisplay, BlackFillOnTheWindowSurface) {
  make_window(64, 48);
  buffer_ = present_buffer_open(window_, 64, 48, 10);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  ASSERT_EQ(present_buffer_lock(buffer_), 1);
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      reinterpret_cast<uint32_t*>(buffer_->pixels + y * buffer_->pitch)[x] = 0xFFFFFF;
  present_buffer_unlock(buffer_);
  present_buffer_blit(buffer_, nullptr, 0);
  // Fills 32 x 24 from the origin: (31, 23) is the last black pixel, and the pixels just right of
  // and below it stay white with no tolerance.
  window_fill_black(window_, 0, 0, 32, 24);
  EXPECT_TRUE(window_shows(
      window_sdl(window_),
      {{31, 23, Rgb{0, 0, 0}}, {32, 23, Rgb{255, 255, 255}}, {31, 24, Rgb{255, 255, 255}}}, 0));
}

TEST_F(WindowDisplay, FullScreenModeComesAndGoes) {
  DisplayInfo info;
  ASSERT_TRUE(display_info(nullptr, &info));
  // The private server's screen: 1024 x 768 at 32 bits.
  EXPECT_EQ(info.width, 1024);
  EXPECT_EQ(info.height, 768);
  EXPECT_EQ(info.bits_per_pixel, 32u);
  make_window(64, 48);
  present_buffer_request_display_mode(1024, 768, 3);  // 32, then 24 bits
  buffer_ = present_buffer_open(window_, 64, 48, 9 | PRESENT_FULL_SCREEN);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  // This buffer changed the display mode and put the window into full screen.
  EXPECT_TRUE(buffer_->changed_display_mode);
  EXPECT_NE(SDL_GetWindowFlags(window_sdl(window_)) & SDL_WINDOW_FULLSCREEN, 0u);
  // The request is used up: a second buffer stays in the current mode.
  PresentBuffer* second = present_buffer_open(window_, 64, 48, 9 | PRESENT_FULL_SCREEN);
  ASSERT_NE(second, nullptr) << present_buffer_last_error();
  EXPECT_FALSE(second->changed_display_mode);
  present_buffer_close(second);
  EXPECT_NE(SDL_GetWindowFlags(window_sdl(window_)) & SDL_WINDOW_FULLSCREEN, 0u);
  // Full screen stays while the buffer that changed the mode is open and ends when it closes.
  present_buffer_close(buffer_);
  buffer_ = nullptr;
  EXPECT_EQ(SDL_GetWindowFlags(window_sdl(window_)) & SDL_WINDOW_FULLSCREEN, 0u);
}

}  // namespace
}  // namespace lumo::platform
