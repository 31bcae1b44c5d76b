// Opens every blit style on a window of a private X server, writes a known
// picture through the buffer and reads back what the server shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "base/frame_buffers.h"
#include "convert/convert.h"
#include "lumo/lumo_base.h"
#include "lumo/lumo_convert.h"
#include "platform/platform.h"
#include "platform/present_buffer.h"
#include "xvfb_display.h"

namespace lumo {
namespace {

using testing_display::Probe;
using testing_display::Rgb;
using testing_display::window_shows;

// Both sizes are even and so are their halves (32, 24), so no 2x2 chroma block or YUV pixel pair
// straddles two quadrants of the picture.
constexpr uint32_t kW = 64, kH = 48;
// Passed to window_shows as the allowed difference between a probe's colour and what the server
// shows.
constexpr int kTolerance = 24;  // the renderer's own YUV conversion

struct Yuv {
  uint8_t y, cb, cr;
};

// Studio-range equivalents of the picture's colours.
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kCyan{0, 255, 255}, kBlack{0, 0, 0};
// Studio-range conversion, rounded by adding 0.5 before truncation. Red gives y = 16 + 65.481 =
// 81, cb = 128 - 37.797 = 90 and cr = 128 + 112 = 240; white gives 235, 128, 128 because each
// chroma row of coefficients sums to zero.
Yuv yuv_of(Rgb c) {
  const double y = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255;
  const double cb = 128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255;
  const double cr = 128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255;
  return Yuv{uint8_t(y + 0.5), uint8_t(cb + 0.5), uint8_t(cr + 0.5)};
}

// The test picture: red, green above blue, white.
Rgb quadrant_colour(uint32_t x, uint32_t y) {
  // The quadrants split at x = 32 and y = 24.
  if (y < kH / 2) return x < kW / 2 ? kRed : kGreen;
  return x < kW / 2 ? kBlue : kWhite;
}

// Writes the colour function over a rectangle of the locked buffer in its
// surface type (rectangles of the YUV types start and end on even pixels).
template <typename ColourOf>
void paint(PresentBuffer* b, int x0, int y0, int w, int h, ColourOf colour_of) {
  // The surface type chosen at open decides the byte layout that is written below.
  const uint32_t type = b->flags & PRESENT_FLAG_SURFACE_TYPE;
  uint8_t* p = b->pixels;
  const int32_t pitch = b->pitch;
  if (type == SURFACE_YV12) {
    // The YV12 order is luma, then the Cr plane, then the Cb plane, each chroma plane having
    // LUMO_YV12_CHROMA_ROWS rows of the rounded chroma pitch.
    uint8_t* cr = p + size_t(pitch) * b->height;
    const size_t cp = LUMO_YV12_CHROMA_PITCH(uint32_t(pitch));
    uint8_t* cb = cr + cp * LUMO_YV12_CHROMA_ROWS(b->height);
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const Yuv v = yuv_of(colour_of(x, y));
        p[size_t(y) * pitch + x] = v.y;
        // All four pixels of a 2x2 block write the same chroma sample; the last write wins, which
        // is exact only because the rectangle and the colour edges lie on even coordinates.
        cr[size_t(y / 2) * cp + x / 2] = v.cr;
        cb[size_t(y / 2) * cp + x / 2] = v.cb;
      }
    return;
  }
  if (type == SURFACE_YUY2 || type == SURFACE_UYVY) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; x += 2) {
        // One colour, sampled at the even pixel, gives both luma bytes and the shared chroma of
        // the pair.
        const Yuv v = yuv_of(colour_of(x, y));
        uint8_t* q = p + size_t(y) * pitch + size_t(x) * 2;
        const uint8_t yuy2[4] = {v.y, v.cb, v.y, v.cr}, uyvy[4] = {v.cb, v.y, v.cr, v.y};
        std::memcpy(q, type == SURFACE_YUY2 ? yuy2 : uyvy, 4);
      }
    return;
  }
  // For RGB types, SDL maps each colour to the buffer's own pixel format, and BytesPerPixel bytes
  // of the mapped value are copied into place.
  SDL_PixelFormat* format = SDL_AllocFormat(b->sdl_format);
  // A failed ASSERT here returns only from paint; the calling test goes on.
  ASSERT_NE(format, nullptr);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb c = colour_of(x, y);
      const Uint32 v = SDL_MapRGB(format, uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
      std::memcpy(p + size_t(y) * pitch + size_t(x) * format->BytesPerPixel, &v,
                  format->BytesPerPixel);
    }
  SDL_FreeFormat(format);
}

// Probes at the middle of each quadrant of a picture shown at (ox, oy) in
// tw x th pixels.
std::vector<Probe> quadrant_probes(int ox, int oy, int tw, int th) {
  // For a 64 x 48 picture at (0, 0), the probes are (16, 12), (48, 12), (16, 36) and (48, 36).
  return {{ox + tw / 4, oy + th / 4, kRed},
          {ox + 3 * tw / 4, oy + th / 4, kGreen},
          {ox + tw / 4, oy + 3 * th / 4, kBlue},
          {ox + 3 * tw / 4, oy + 3 * th / 4, kWhite}};
}

class PresentDisplay : public ::testing::Test {
 protected:
  void SetUp() override { LUMO_REQUIRE_DISPLAY(); }
  // The buffer is closed before its window is destroyed. Tests that loop call TearDown themselves
  // and then null both pointers, so the fixture's own TearDown runs on nulls.
  void TearDown() override {
    present_buffer_close(buffer_);
    platform::window_destroy(window_);
  }
  void make_window(int w, int h, int x = 0, int y = 0) {
    platform::WindowOptions o;
    // Style 2 is the window style that the window tests expect to be borderless.
    o.x = x, o.y = y, o.client_width = w, o.client_height = h, o.style = 2, o.hidden = false;
    window_ = platform::window_create(o);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void draw_picture() {
    // Lock and unlock report success as 1; pixels and pitch are read only between them.
    ASSERT_EQ(present_buffer_lock(buffer_), 1);
    paint(buffer_, 0, 0, kW, kH, quadrant_colour);
    ASSERT_EQ(present_buffer_unlock(buffer_), 1);
  }
  SDL_Window* sdl() { return platform::window_sdl(window_); }

  platform::Window* window_ = nullptr;
  PresentBuffer* buffer_ = nullptr;
};

struct StyleCase {
  uint32_t style;
  // Each entry pairs a blit style with the surface type that present_buffer_open must choose for
  // it.
  uint32_t surface_type;  // 0: the display's RGB layout
};
const StyleCase kStyles[] = {
    {0, 0},
    {1, 0},
    {2, 0},
    {3, SURFACE_YV12},
    {4, SURFACE_YUY2},
    {5, SURFACE_UYVY},
    {6, SURFACE_YV12},
    {7, SURFACE_YUY2},
    {8, SURFACE_UYVY},
    {9, 0},
    {10, 0},
};

// The RGB layout and depth the private display gives.
uint32_t display_rgb_type() {
  // A 16-bit display gives the RGB565 layout; any other depth gives XRGB32.
  return testing_display::display_depth() == 16 ? SURFACE_RGB565 : SURFACE_XRGB32;
}
uint32_t display_bits() { return testing_display::display_depth() == 16 ? 16 : 32; }

TEST_F(PresentDisplay, EveryStyleShowsThePicture) {
  for (const StyleCase& c : kStyles) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    make_window(kW, kH);
    buffer_ = present_buffer_open(window_, kW, kH, c.style);
    ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
    EXPECT_EQ(buffer_->flags & PRESENT_FLAG_SURFACE_TYPE,
              c.surface_type ? c.surface_type : display_rgb_type());
    EXPECT_EQ(buffer_->flags & PRESENT_FLAG_STRETCHES, 0u);
    EXPECT_STREQ(present_buffer_style_name(buffer_), present_style_name_of(c.style));
    // The private server's screen size, also expected by the target and full-screen tests.
    EXPECT_EQ(buffer_->screen_width, 1024);
    EXPECT_EQ(buffer_->screen_height, 768);
    EXPECT_EQ(buffer_->display_bits, display_bits());
    draw_picture();
    // A null rectangle list with count 0 blits the whole picture.
    ASSERT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
    EXPECT_TRUE(window_shows(sdl(), quadrant_probes(0, 0, kW, kH), kTolerance));
    // Each style needs a fresh window, so the loop tears down by hand and nulls the pointers.
    TearDown();
    buffer_ = nullptr, window_ = nullptr;
  }
}

// Decoded planes converted by the colour conversion into each style's buffer
// arrive as the same picture: the buffer's surface type and memory layout
// (the plane order of YV12 included) are what the conversion writes.
TEST_F(PresentDisplay, ConvertedPlanesShowInEveryStyle) {
  FrameBuffers fb{};
  // Plane pointers and pitches come from the described set; the fill below writes luma at full
  // resolution and Cr and Cb once per 2x2 block.
  frame_buffers_describe(&fb, true, kW, kH, 1, false);
  void* block = frame_buffers_allocate(&fb);
  ASSERT_NE(block, nullptr);
  const LumoPlane* planes = fb.planes[fb.current_set];
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const Yuv v = yuv_of(quadrant_colour(x, y));
      planes[LUMO_PLANE_Y].buffer[size_t(y) * planes[LUMO_PLANE_Y].pitch + x] = v.y;
      planes[LUMO_PLANE_CR].buffer[size_t(y / 2) * planes[LUMO_PLANE_CR].pitch + x / 2] = v.cr;
      planes[LUMO_PLANE_CB].buffer[size_t(y / 2) * planes[LUMO_PLANE_CB].pitch + x / 2] = v.cb;
    }
  ConvertSource src;
  src.buffers = &fb;
  src.width = kW;
  src.height = kH;
  src.second_generation = true;
  for (const StyleCase& c : kStyles) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    make_window(kW, kH);
    buffer_ = present_buffer_open(window_, kW, kH, c.style);
    ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
    ASSERT_EQ(present_buffer_lock(buffer_), 1);
    // The conversion gets the buffer's pitch, height and surface type, so it must produce the same
    // layout that paint writes by hand, with YV12's Cr-before-Cb order included.
    convert_frame(src, buffer_->pixels, buffer_->pitch, buffer_->height,
                  buffer_->flags & PRESENT_FLAG_SURFACE_TYPE, nullptr);
    ASSERT_EQ(present_buffer_unlock(buffer_), 1);
    ASSERT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
    EXPECT_TRUE(window_shows(sdl(), quadrant_probes(0, 0, kW, kH), kTolerance));
    TearDown();
    buffer_ = nullptr, window_ = nullptr;
  }
  // The frame-buffer block is freed only after every style has been tried.
  lumo_free(block);
}

TEST_F(PresentDisplay, StretchedStylesFillTheTarget) {
  struct Case {
    uint32_t style, tw, th, needs;
  } cases[] = {
      {2, 128, 96, STRETCH_X_GROW_INTEGER | STRETCH_Y_GROW_INTEGER},
      {2, 100, 40, STRETCH_X_GROW | STRETCH_Y_SHRINK},
      {3, 128, 96, STRETCH_X_GROW_INTEGER | STRETCH_Y_GROW_INTEGER},
      {7, 96, 72, STRETCH_X_GROW | STRETCH_Y_GROW},
      {9, 32, 24, STRETCH_X_SHRINK_INTEGER | STRETCH_Y_SHRINK_INTEGER},
      {10, 128, 96, STRETCH_X_GROW_INTEGER | STRETCH_Y_GROW_INTEGER},
      {10, 100, 70, STRETCH_X_GROW | STRETCH_Y_GROW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.tw << " x " << c.th);
    // With a 64 x 48 picture, 128 x 96 doubles both axes, 100 x 40 grows x by a non-integer factor
    // and shrinks y, and 32 x 24 halves both axes; the table's needs must match this
    // classification.
    ASSERT_EQ(stretch_need(kW, c.tw, true) | stretch_need(kH, c.th, false), c.needs);
    // The window is 20 pixels wider and 10 taller than the target, so the black area beyond the
    // target can be probed.
    make_window(int(c.tw) + 20, int(c.th) + 10);
    // The needed stretch bits are ORed into the style to ask for a style that can do them.
    buffer_ = present_buffer_open(window_, kW, kH, c.style | c.needs);
    ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
    EXPECT_EQ(present_buffer_set_target(buffer_, c.tw, c.th), 1);
    // The outer size is the target plus the window's non-client size.
    EXPECT_EQ(buffer_->outer_width, int32_t(c.tw) + buffer_->nonclient_width);
    EXPECT_EQ(buffer_->outer_height, int32_t(c.th) + buffer_->nonclient_height);
    draw_picture();
    ASSERT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
    std::vector<Probe> probes = quadrant_probes(0, 0, int(c.tw), int(c.th));
    // The corners of the target belong to the picture; just beyond it is black.
    probes.push_back({0, 0, kRed});
    probes.push_back({int(c.tw) - 1, int(c.th) - 1, kWhite});
    // Two pixels past the right edge and past the bottom edge of the target, both inside the
    // larger window.
    probes.push_back({int(c.tw) + 2, int(c.th) / 2, kBlack});
    probes.push_back({int(c.tw) / 2, int(c.th) + 2, kBlack});
    EXPECT_TRUE(window_shows(sdl(), probes, kTolerance));
    TearDown();
    buffer_ = nullptr, window_ = nullptr;
  }
}

TEST_F(PresentDisplay, PictureSitsAtTheCallersOffset) {
  for (uint32_t style : {1u, 2u, 4u, 10u}) {
    SCOPED_TRACE(testing::Message() << "style " << style);
    make_window(kW + 20, kH + 20);
    buffer_ = present_buffer_open(window_, kW, kH, style);
    ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
    EXPECT_EQ(present_buffer_set_position(buffer_, 12, 6), 1);
    EXPECT_NE(buffer_->flags & PRESENT_FLAG_REDRAW, 0u);
    int32_t cx = 0, cy = 0;
    platform::window_client_position(window_, &cx, &cy);
    // Screen coordinates are the window's client origin plus the offset.
    EXPECT_EQ(buffer_->screen_x, cx + 12);
    EXPECT_EQ(buffer_->screen_y, cy + 6);
    draw_picture();
    EXPECT_EQ(buffer_->flags & PRESENT_FLAG_REDRAW, 0u);
    ASSERT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
    std::vector<Probe> probes = quadrant_probes(12, 6, kW, kH);
    // The picture's corners are now (12, 6) and (75, 53); (5, 3) lies left of and above the
    // picture, where the window stays black.
    probes.push_back({12, 6, kRed});
    probes.push_back({12 + int(kW) - 1, 6 + int(kH) - 1, kWhite});
    probes.push_back({5, 3, kBlack});
    EXPECT_TRUE(window_shows(sdl(), probes, kTolerance));
    TearDown();
    buffer_ = nullptr, window_ = nullptr;
  }
}

// A blit of one changed rectangle shows it and keeps the rest of the picture.
TEST_F(PresentDisplay, ChangedRectangleKeepsTheRest) {
  for (uint32_t style : {1u, 2u, 3u, 5u, 9u, 10u}) {
    SCOPED_TRACE(testing::Message() << "style " << style);
    make_window(kW, kH);
    buffer_ = present_buffer_open(window_, kW, kH, style);
    ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
    draw_picture();
    ASSERT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
    ASSERT_TRUE(window_shows(sdl(), quadrant_probes(0, 0, kW, kH), kTolerance));
    // Position and size are even, so YUV styles take the rectangle whole; it covers x 16 to 47 and
    // y 12 to 35.
    const PresentRect changed{16, 12, 32, 24};
    ASSERT_EQ(present_buffer_lock(buffer_), 1);
    paint(buffer_, changed.x, changed.y, changed.w, changed.h, [](int, int) { return kCyan; });
    ASSERT_EQ(present_buffer_unlock(buffer_), 1);
    ASSERT_EQ(present_buffer_blit(buffer_, &changed, 1), 1);
    std::vector<Probe> probes = {
        {4, 4, kRed},    {kW - 4, 4, kGreen}, {4, kH - 4, kBlue}, {kW - 4, kH - 4, kWhite},
        {16, 12, kCyan}, {47, 35, kCyan},     {15, 12, kRed},     {48, 35, kWhite}};
    EXPECT_TRUE(window_shows(sdl(), probes, kTolerance));
    TearDown();
    buffer_ = nullptr, window_ = nullptr;
  }
}

TEST_F(PresentDisplay, OpenFailuresLeaveTheirText) {
  make_window(kW, kH);
  // Zero sizes are refused; the error text is checked only for the failures that follow.
  EXPECT_EQ(present_buffer_open(window_, 0, kH, 2), nullptr);
  EXPECT_EQ(present_buffer_open(window_, kW, 0, 2), nullptr);
  // The window surface cannot stretch.
  EXPECT_EQ(present_buffer_open(window_, kW, kH, 1 | STRETCH_X_GROW_INTEGER), nullptr);
  EXPECT_STREQ(present_buffer_last_error(), "No capable blitting style available.");
  // Style 11 is one past the last style that has a name.
  EXPECT_EQ(present_buffer_open(window_, kW, kH, 11), nullptr);
  EXPECT_STREQ(present_buffer_last_error(), "No capable blitting style available.");
  // A picture this wide cannot be allocated, and the error text says so.
  EXPECT_EQ(present_buffer_open(window_, 100000, kH, 2), nullptr);
  EXPECT_STREQ(present_buffer_last_error(), "Out of memory.");
  // A display mode the screen does not have: the DIB style plays on in the
  // desktop mode, the others give up.
  present_buffer_request_display_mode(800, 600, 32);
  EXPECT_EQ(present_buffer_open(window_, kW, kH, 9 | PRESENT_FULL_SCREEN), nullptr);
  EXPECT_STREQ(present_buffer_last_error(), "DirectDraw is not available");
  present_buffer_request_display_mode(800, 600, 2);
  buffer_ = present_buffer_open(window_, kW, kH, 2 | PRESENT_FULL_SCREEN);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  // The buffer opened but stayed in the desktop mode, so the screen width is still 1024.
  EXPECT_FALSE(buffer_->changed_display_mode);
  EXPECT_EQ(buffer_->screen_width, 1024);
}

// The window shows through a renderer or through its surface, not both: a
// buffer of the other kind waits until the first is closed.
TEST_F(PresentDisplay, RendererAndSurfaceStylesTakeTurns) {
  make_window(kW, kH);
  buffer_ = present_buffer_open(window_, kW, kH, 2);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  // A second buffer of another style on the same renderer opens while the first is open.
  PresentBuffer* spare = present_buffer_open(window_, kW, kH, 6);  // same renderer
  ASSERT_NE(spare, nullptr) << present_buffer_last_error();
  // A style of the other kind is refused while any renderer buffer is open, and the error text is
  // left for the caller.
  EXPECT_EQ(present_buffer_open(window_, kW, kH, 1), nullptr);
  EXPECT_STREQ(present_buffer_last_error(), "DirectDraw is not available");
  present_buffer_close(spare);
  present_buffer_close(buffer_);
  // Once both renderer buffers are closed, style 10 and then style 9 open on the same window and
  // each shows the picture.
  buffer_ = present_buffer_open(window_, kW, kH, 10);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  draw_picture();
  ASSERT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
  EXPECT_TRUE(window_shows(sdl(), quadrant_probes(0, 0, kW, kH), kTolerance));
  present_buffer_close(buffer_);
  buffer_ = present_buffer_open(window_, kW, kH, 9);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  draw_picture();
  ASSERT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
  EXPECT_TRUE(window_shows(sdl(), quadrant_probes(0, 0, kW, kH), kTolerance));
}

// The player may destroy its window before it closes the buffer; the buffer
// still closes cleanly, and the window takes no new buffer meanwhile.
TEST_F(PresentDisplay, WindowDestroyedBeforeItsBuffers) {
  for (uint32_t style : {2u, 10u}) {
    SCOPED_TRACE(style);
    make_window(kW, kH);
    buffer_ = present_buffer_open(window_, kW, kH, style);
    ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
    // Two buffers of one style share the window, so destroying it must not stop either of them.
    PresentBuffer* second = present_buffer_open(window_, kW, kH, style);
    ASSERT_NE(second, nullptr) << present_buffer_last_error();
    platform::window_destroy(window_);
    EXPECT_EQ(present_buffer_open(window_, kW, kH, style), nullptr);
    draw_picture();
    // The buffer still locks, unlocks and blits with success after its window has gone.
    EXPECT_EQ(present_buffer_blit(buffer_, nullptr, 0), 1);
    present_buffer_close(buffer_);
    present_buffer_close(second);
    buffer_ = nullptr, window_ = nullptr;
  }
}

TEST_F(PresentDisplay, TargetWithinTheStyleAbilities) {
  make_window(kW, kH);
  buffer_ = present_buffer_open(window_, kW, kH, 1);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  // Style 1 cannot stretch: a refused target leaves the target size at the picture size and the
  // stretch flag clear.
  EXPECT_EQ(present_buffer_set_target(buffer_, kW * 2, kH), 0);  // width refused
  EXPECT_EQ(buffer_->target_width, kW);
  EXPECT_EQ(buffer_->target_height, kH);
  EXPECT_EQ(buffer_->flags & PRESENT_FLAG_STRETCHES, 0u);
  present_buffer_close(buffer_);

  buffer_ = present_buffer_open(window_, kW, kH, 2);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  // Style 2 accepts a mixed target of 128 x 16, doubling x and shrinking y to a third, and sets
  // the stretch flag.
  EXPECT_EQ(present_buffer_set_target(buffer_, kW * 2, kH / 3), 1);
  EXPECT_EQ(buffer_->target_width, kW * 2);
  EXPECT_EQ(buffer_->target_height, kH / 3);
  EXPECT_NE(buffer_->flags & PRESENT_FLAG_STRETCHES, 0u);
  EXPECT_EQ(present_buffer_set_target(buffer_, 0, 0), 1);  // the screen's size
  EXPECT_EQ(buffer_->target_width, 1024u);
  EXPECT_EQ(buffer_->target_height, 768u);
  // Going back to the picture's own size clears the stretch flag again.
  EXPECT_EQ(present_buffer_set_target(buffer_, kW, kH), 1);
  EXPECT_EQ(buffer_->flags & PRESENT_FLAG_STRETCHES, 0u);
}

// The window surface is written in place: a picture that does not fit at its
// offset is not locked at all.
TEST_F(PresentDisplay, WindowSurfaceLockNeedsRoomForThePicture) {
  make_window(kW, kH);
  buffer_ = present_buffer_open(window_, kW, kH, 1);
  ASSERT_NE(buffer_, nullptr) << present_buffer_last_error();
  EXPECT_EQ(present_buffer_lock(buffer_), 1);
  present_buffer_unlock(buffer_);
  // At offset (1, 0) the 64-pixel picture would need 65 columns of the 64-wide window, so the lock
  // fails and leaves pixels null; a negative offset fails the same way.
  present_buffer_set_position(buffer_, 1, 0);
  EXPECT_EQ(present_buffer_lock(buffer_), 0);
  EXPECT_EQ(buffer_->pixels, nullptr);
  present_buffer_set_position(buffer_, -1, 0);
  EXPECT_EQ(present_buffer_lock(buffer_), 0);
  present_buffer_set_position(buffer_, 0, 0);
  EXPECT_EQ(present_buffer_lock(buffer_), 1);
  present_buffer_unlock(buffer_);
}

}  // namespace
}  // namespace lumo
