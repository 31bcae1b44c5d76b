/*
 * Tests the pure rules behind the present buffer without any display. They cover how each axis of
 * a stretch is classified, and whether a style's abilities cover a given stretch. They also cover
 * how pixel masks, four-character codes and SDL formats map to surface types, which depth lists
 * each display-mode code expands to, the style names, and the rectangle maths used when blitting:
 * scaling a rectangle to the target and clipping it to the picture.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/present_buffer.h"
#include "platform/present_rules.h"

namespace lumo {
namespace {

TEST(StretchNeed, ClassifiesEachAxis) {
  struct Case {
    uint32_t source, target, x_bits;
  } cases[] = {
      {640, 640, 0},
      {640, 1280, STRETCH_X_GROW_INTEGER},  // a multiple of the source
      {640, 1920, STRETCH_X_GROW_INTEGER},
      {640, 960, STRETCH_X_GROW},            // larger, not a multiple
      {640, 320, STRETCH_X_SHRINK_INTEGER},  // the source a multiple of the target
      {640, 213, STRETCH_X_SHRINK},
      {640, 639, STRETCH_X_SHRINK},
      {3, 2, STRETCH_X_SHRINK},
      {2, 3, STRETCH_X_GROW},
      {1, 7, STRETCH_X_GROW_INTEGER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
    EXPECT_EQ(stretch_need(c.source, c.target, true), c.x_bits);
    // The y bits are the x bits shifted down by 4, so one table checks both axes.
    EXPECT_EQ(stretch_need(c.source, c.target, false), c.x_bits >> 4);
  }
  EXPECT_EQ(stretch_need(480, 960, false), STRETCH_Y_GROW_INTEGER);
  EXPECT_EQ(stretch_need(480, 720, false), STRETCH_Y_GROW);
}

TEST(StretchNeed, AbilitiesOfStyles) {
  const uint32_t grow_x = stretch_need(640, 1280, true);
  const uint32_t shrink_y = stretch_need(480, 100, false);
  for (uint32_t style = 0; style < PRESENT_STYLE_COUNT; ++style) {
    SCOPED_TRACE(style);
    const uint32_t abilities = present_style_abilities(style);
    EXPECT_TRUE(stretch_within(0, abilities));
    // Every style accepts no stretch at all; a doubled x with a shrunk y is accepted by every
    // style except the primary one.
    EXPECT_EQ(stretch_within(grow_x | shrink_y, abilities), style != PRESENT_STYLE_PRIMARY);
  }
  // Abilities must hold the exact bit: an integer-grow ability does not cover a plain grow, but a
  // set that has both covers an integer grow.
  EXPECT_FALSE(stretch_within(STRETCH_X_GROW, STRETCH_X_GROW_INTEGER));
  EXPECT_TRUE(stretch_within(STRETCH_X_GROW_INTEGER, STRETCH_X_GROW | STRETCH_X_GROW_INTEGER));
}

TEST(SurfaceType, FromMasks) {
  auto fcc = [](const char* s) {
    // Packs four characters with the first one in the lowest byte.
    return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
  };
  struct Case {
    uint32_t fourcc, bits, r, g, b, a;
    int type;
  } cases[] = {
      {fcc("UYVY"), 0, 0, 0, 0, 0, 14},
      {fcc("YV12"), 0, 0, 0, 0, 0, 15},
      {fcc("YUY2"), 0, 0, 0, 0, 0, 13},
      {fcc("NV12"), 0, 0, 0, 0, 0, -1},
      {0, 8, 0, 0, 0, 0, 0},
      {0, 24, 0xFF0000, 0xFF00, 0xFF, 0, 1},
      {0, 24, 0xFF, 0xFF00, 0xFF0000, 0, 2},
      {0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 3},
      {0, 32, 0xFF, 0xFF00, 0xFF0000, 0, 4},
      {0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 5},
      {0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 6},
      {0, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, -1},
      {0, 24, 0xFF00, 0xFF, 0xFF0000, 0, -1},
      {0, 16, 0xF00, 0xF0, 0xF, 0xF000, 7},
      {0, 16, 0xF00, 0xF0, 0xF, 0, -1},  // 4-4-4 without its alpha
      {0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 8},
      {0, 16, 0x7C00, 0x3E0, 0x1F, 0, 9},
      {0, 16, 0xF800, 0x7E0, 0x1F, 0, 10},
      {0, 16, 0xFC00, 0x3E0, 0x1F, 0, 11},
      {0, 16, 0xFC00, 0x3F0, 0xF, 0, 12},
      {0, 16, 0x1F, 0x7E0, 0xF800, 0, -1},
      {0, 15, 0x7C00, 0x3E0, 0x1F, 0, -1},
  };
  // At 8 bits the masks do not matter and the result is 0; a bit count of 15 gives -1 even with
  // the 5-5-5 masks that 16 bits accept.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, red " << std::hex << c.r);
    EXPECT_EQ(surface_type_from_masks(c.fourcc, c.bits, c.r, c.g, c.b, c.a), c.type);
  }
}

TEST(SurfaceType, FromSdlFormats) {
  struct Case {
    uint32_t format;
    int type;
  } cases[] = {
      {SDL_PIXELFORMAT_RGB332, 0},    {SDL_PIXELFORMAT_INDEX8, 0},
      {SDL_PIXELFORMAT_BGR24, 1},     {SDL_PIXELFORMAT_RGB24, 2},
      {SDL_PIXELFORMAT_RGB888, 3},    {SDL_PIXELFORMAT_BGR888, 4},
      {SDL_PIXELFORMAT_ARGB8888, 5},  {SDL_PIXELFORMAT_ABGR8888, 6},
      {SDL_PIXELFORMAT_ARGB4444, 7},  {SDL_PIXELFORMAT_ARGB1555, 8},
      {SDL_PIXELFORMAT_RGB555, 9},    {SDL_PIXELFORMAT_RGB565, 10},
      {SDL_PIXELFORMAT_YUY2, 13},     {SDL_PIXELFORMAT_UYVY, 14},
      {SDL_PIXELFORMAT_YV12, 15},     {SDL_PIXELFORMAT_NV12, -1},
      {SDL_PIXELFORMAT_IYUV, -1},     {SDL_PIXELFORMAT_BGR565, -1},
      {SDL_PIXELFORMAT_RGBA8888, -1},  // channels in an order no conversion writes
      {SDL_PIXELFORMAT_BGRX8888, -1}, {SDL_PIXELFORMAT_INDEX4LSB, -1},
      {SDL_PIXELFORMAT_UNKNOWN, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetPixelFormatName(c.format));
    EXPECT_EQ(surface_type_from_sdl_format(c.format), c.type);
  }
}

TEST(DepthSequence, OrderOfEachCode) {
  struct Case {
    uint32_t code;
    std::vector<uint32_t> depths;
  } cases[] = {
      {8, {8}},          {16, {16}},    {24, {24}}, {32, {32}}, {1, {16, 32, 24}},
      {2, {32, 24, 16}}, {3, {32, 24}}, {0, {}},    {4, {}},    {15, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    uint32_t depths[3] = {};
    // Only the first n entries of the three-slot array are compared, so the empty lists of codes
    // 0, 4 and 15 mean a count of 0.
    const int n = depth_sequence(c.code, depths);
    EXPECT_EQ(std::vector<uint32_t>(depths, depths + n), c.depths);
  }
}

TEST(StyleNames, EveryStyleAndTheDefault) {
  // Styles 0 and 2 share one name, so the name alone does not tell them apart.
  const char* const expected[] = {
      "DIB Section",
      "DirectDraw primary surface",
      "DIB Section",
      "DirectDraw YV12 overlay",
      "DirectDraw YUY2 overlay",
      "DirectDraw UYVY overlay",
      "DirectDraw YV12 off-screen surface",
      "DirectDraw YUY2 off-screen surface",
      "DirectDraw UYVY off-screen surface",
      "DirectDraw RGB off-screen video surface",
      "DirectDraw RGB off-screen system surface",
  };
  for (uint32_t style = 0; style < PRESENT_STYLE_COUNT; ++style)
    EXPECT_STREQ(present_style_name_of(style), expected[style]) << style;
  // Any style from 11 upward, and a null buffer, has no name.
  EXPECT_EQ(present_style_name_of(11), nullptr);
  EXPECT_EQ(present_style_name_of(31), nullptr);
  EXPECT_EQ(present_buffer_style_name(nullptr), nullptr);
}

TEST(ScaleRect, NeighboursMeetWithoutGapsOrOverlap) {
  // A 10-pixel picture shown at 37: the pieces of any split tile the target.
  for (int split = 1; split < 10; ++split) {
    const PresentRect left = scale_rect({0, 0, split, 10}, 10, 10, 37, 23);
    const PresentRect right = scale_rect({split, 0, 10 - split, 10}, 10, 10, 37, 23);
    EXPECT_EQ(left.x, 0);
    // Splitting at any column from 1 to 9, the right piece starts exactly where the left piece
    // ends, and together they span 0 to 37; the height is always the full 23.
    EXPECT_EQ(left.x + left.w, right.x) << split;
    EXPECT_EQ(right.x + right.w, 37);
    EXPECT_EQ(left.h, 23);
  }
  // Large sizes stay exact (64-bit products).
  const PresentRect big = scale_rect({16000, 0, 384, 1}, 16384, 1, 16384 * 3, 1);
  // Tripling: 16000 * 3 = 48000 and 384 * 3 = 1152.
  EXPECT_EQ(big.x, 48000);
  EXPECT_EQ(big.w, 1152);
}

TEST(ClipToPicture, KeepsOnlyThePicture) {
  struct Case {
    PresentRect in;
    bool kept;
    PresentRect out;
  } cases[] = {
      {{0, 0, 64, 48}, true, {0, 0, 64, 48}},
      {{-5, -3, 20, 10}, true, {0, 0, 15, 7}},
      {{60, 40, 20, 20}, true, {60, 40, 4, 8}},
      {{64, 0, 5, 5}, false, {}},
      {{0, 0, 0, 5}, false, {}},
      {{10, 10, -4, 5}, false, {}},
      {{INT32_MAX - 1, 0, INT32_MAX, 5}, false, {}},
      {{-INT32_MAX, -INT32_MAX, INT32_MAX, INT32_MAX}, false, {}},
  };
  for (const Case& c : cases) {
    PresentRect r = c.in;
    ASSERT_EQ(clip_to_picture(&r, 64, 48), c.kept) << c.in.x << "," << c.in.y;
    if (c.kept) {
      EXPECT_EQ(r.x, c.out.x);
      EXPECT_EQ(r.y, c.out.y);
      EXPECT_EQ(r.w, c.out.w);
      EXPECT_EQ(r.h, c.out.h);
    }
  }
}

}  // namespace
}  // namespace lumo
