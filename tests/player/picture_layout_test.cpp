// Picture size, window placement, the sleep balance and the slider.
#include <gtest/gtest.h>

#include <vector>

#include "platform/present_rules.h"
#include "player/picture_size.h"
#include "player/sleep_rule.h"
#include "player/slider.h"

namespace lumo::player {
namespace {

// Both axes {-1, 1} ask for the screen. 1280 x 704 on 1920 x 1080: the full width gives 704 * 1920
// / 1280 = 1056 rows, which fit. On 1024 wide, 563.2 rows round down to 563. 320 x 240 at width
// 1920 would need 1440 rows, so the height limits: 320 * 1080 / 240 = 1440.
TEST(PictureSize, FullScreenFitsTheScreenKeepingTheAspect) {
  struct Case {
    uint32_t vw, vh;
    int32_t sw, sh, w, h;
  } cases[] = {
      {1280, 704, 1920, 1080, 1920, 1056},  // width-limited
      {1280, 704, 1024, 768, 1024, 563},
      {320, 240, 1920, 1080, 1440, 1080},  // height-limited
  };
  for (const Case& c : cases) {
    const PictureSize s = picture_size({-1, 1}, {-1, 1}, c.vw, c.vh, c.sw, c.sh, 0);
    EXPECT_EQ(s.width, c.w) << c.vw << "x" << c.vh << " on " << c.sw << "x" << c.sh;
    EXPECT_EQ(s.height, c.h) << c.vw << "x" << c.vh << " on " << c.sw << "x" << c.sh;
  }
}

TEST(PictureSize, AxisForms) {
  // Not given, pixels, scale factors, the screen.
  EXPECT_EQ(resolve_axis({0, 1}, 320, 1024, true).size, 320);
  EXPECT_EQ(resolve_axis({0, 1}, 320, 1024, true).stretch, 0u);
  EXPECT_EQ(resolve_axis({500, 1}, 320, 1024, true).size, 500);
  // Positive numerators are pixels divided by the denominator, rounded down: 1001 / 2 = 500.
  // Negative ones scale the video: -3/2 gives 480 and -1/2 gives 160, while -1/1 alone means the
  // screen, 1024.
  EXPECT_EQ(resolve_axis({1001, 2}, 320, 1024, true).size, 500);
  EXPECT_EQ(resolve_axis({-3, 2}, 320, 1024, true).size, 480);
  EXPECT_EQ(resolve_axis({-1, 1}, 320, 1024, true).size, 1024);
  EXPECT_EQ(resolve_axis({-1, 2}, 320, 1024, true).size, 160);
  // Stretch bits per axis.
  EXPECT_EQ(resolve_axis({500, 1}, 320, 1024, true).stretch, STRETCH_X_GROW);
  EXPECT_EQ(resolve_axis({-3, 1}, 320, 1024, true).stretch, STRETCH_X_GROW_INTEGER);
  EXPECT_EQ(resolve_axis({100, 1}, 240, 768, false).stretch, STRETCH_Y_SHRINK);
  EXPECT_EQ(resolve_axis({120, 1}, 240, 768, false).stretch, STRETCH_Y_SHRINK_INTEGER);
}

TEST(PictureSize, ExactDoublingMovesIntoTheHandlesScalingMode) {
  // With a 320 x 240 video an exact doubling (480 rows, 640 columns, or -2 on both axes) becomes
  // the handle's scaling mode 1, 3 or 4 with no stretch left; a file that has its own mode keeps
  // it and gets integer stretch instead, and tripling is never moved.
  struct Case {
    Fraction w, h;
    uint32_t file_mode, mode, stretch;
  } cases[] = {
      {{0, 1}, {480, 1}, 0, 1, 0},  // height only
      {{640, 1}, {0, 1}, 0, 3, 0},  // width only
      {{-2, 1}, {-2, 1}, 0, 4, 0},  // both
      {{-2, 1},
       {-2, 1},
       2,
       0,
       STRETCH_X_GROW_INTEGER | STRETCH_Y_GROW_INTEGER},  // the file has a mode
      {{-3, 1}, {0, 1}, 0, 0, STRETCH_X_GROW_INTEGER},
  };
  for (const Case& c : cases) {
    const PictureSize s = picture_size(c.w, c.h, 320, 240, 1024, 768, c.file_mode);
    EXPECT_EQ(s.scaling_mode, c.mode);
    EXPECT_EQ(s.stretch, c.stretch);
  }
}

TEST(WindowLayout, CentredFramedAndBlackBackground) {
  LayoutInput in;
  in.picture_width = 322;
  in.picture_height = 241;
  in.screen_width = 1024;
  in.screen_height = 768;
  in.frame_left = in.frame_right = 3;
  in.frame_top = 20;
  in.frame_bottom = 3;
  Layout l = window_layout(in);
  // The framed window is 322 + 3 + 3 = 328 by 241 + 20 + 3 = 264, so x is (1024 - 328) / 2 = 348
  // and y (768 - 264) / 2 = 252.
  EXPECT_EQ(l.window_x, ((1024 - 328) / 2) & ~3);  // 348: x rounded down to 4
  EXPECT_EQ(l.window_y, (768 - 264) / 2);
  EXPECT_EQ(l.client_width, 322);
  EXPECT_EQ(l.picture_x, 0);

  in.x = 17;
  in.y = -5;  // given positions are used as they are
  l = window_layout(in);
  EXPECT_EQ(l.window_x, 17);
  EXPECT_EQ(l.window_y, -5);

  in.x = in.y = kCentred;
  in.picture_width = 2000;  // wider than the screen: the frame goes off the left edge
  // With a picture wider than the screen the client area starts at screen x 0, leaving the left
  // frame of 3 off the edge.
  EXPECT_EQ(window_layout(in).window_x, -3);

  in.picture_width = 322;
  in.black_background = true;
  for (const auto& [bits, align] :
       std::vector<std::pair<uint32_t, int32_t>>{{32, 2}, {24, 8}, {16, 4}}) {
    in.screen_bits = bits;
    l = window_layout(in);
    EXPECT_EQ(l.client_width, 1024);
    EXPECT_EQ(l.client_height, 768);
    // (1024 - 322) / 2 = 351 rounds down to 348, then down to the alignment for the screen's bits:
    // 348 at 32 and 16 bits, 344 at 24. The y offset, 263, is not rounded.
    EXPECT_EQ(l.picture_x, 348 / align * align) << bits;  // 351 rounded down to 4, then aligned
    EXPECT_EQ(l.picture_y, (768 - 241) / 2);
  }
}

TEST(WindowLayout, StatisticsLineWidensAndMovesThePicture) {
  LayoutInput in;
  in.picture_width = 100;
  in.picture_height = 80;
  in.screen_width = 1024;
  in.screen_height = 768;
  in.statistics = true;
  in.line_width = 600;
  in.line_height = 15;
  const Layout l = window_layout(in);
  // The client is the line's width plus 8, 608, and the picture's height plus the line's 15, 95.
  EXPECT_EQ(l.client_width, 608);
  EXPECT_EQ(l.client_height, 95);
  EXPECT_EQ(l.picture_x, 252);  // (608 - 100) / 2 = 254, rounded down to 4
  EXPECT_EQ(l.picture_y, 15);
  EXPECT_EQ(l.statistics_height, 15);
}

TEST(SleepRule, IncrementsAndCorrection) {
  EXPECT_EQ(loop_turn_increment({true, true, false, true}), 0);  // stepping wins
  EXPECT_EQ(loop_turn_increment({false, true, true, false}), 5);
  EXPECT_EQ(loop_turn_increment({false, false, true, true}), 0);
  EXPECT_EQ(loop_turn_increment({false, false, false, false}), 0);
  EXPECT_EQ(loop_turn_increment({false, false, false, true}), 1);

  // The sleep is clamped to 0..100 ms; the balance is what was wanted minus what was slept, where
  // a request above 100 counts as 100 and the result never falls below -100 (50 - 400 gives -100).
  EXPECT_EQ(sleep_for(-3), 0);
  EXPECT_EQ(sleep_for(0), 0);
  EXPECT_EQ(sleep_for(7), 7);
  EXPECT_EQ(sleep_for(250), 100);
  EXPECT_EQ(balance_after_sleep(7, 9), -2);       // overslept: owed next time
  EXPECT_EQ(balance_after_sleep(250, 100), 0);    // the excess above 100 is dropped
  EXPECT_EQ(balance_after_sleep(50, 400), -100);  // never below -100
}

TEST(Slider, VisibilityNeedsEveryCondition) {
  SliderConditions c;
  c.frame_count = 2;
  c.blit_style = 2;
  c.surface_type = 3;
  c.buffer_width = 25;
  c.buffer_height = 13;
  c.mouse_recent = true;
  EXPECT_TRUE(slider_visible(c));
  // Each case copies the visible conditions and changes one field, so every EXPECT_FALSE proves
  // that field alone hides the slider.
  auto off = [&](auto change) {
    SliderConditions d = c;
    change(d);
    return slider_visible(d);
  };
  EXPECT_FALSE(off([](SliderConditions& d) { d.frame_count = 1; }));
  EXPECT_FALSE(off([](SliderConditions& d) { d.screen_saver = true; }));
  EXPECT_FALSE(off([](SliderConditions& d) { d.blit_style = 9; }));
  EXPECT_FALSE(off([](SliderConditions& d) { d.surface_type = 10; }));
  EXPECT_FALSE(off([](SliderConditions& d) { d.buffer_width = 24; }));
  EXPECT_FALSE(off([](SliderConditions& d) { d.buffer_height = 12; }));
  EXPECT_FALSE(off([](SliderConditions& d) { d.disabled = true; }));
  EXPECT_FALSE(off([](SliderConditions& d) { d.mouse_recent = false; }));
  // A user pause keeps the slider shown without recent mouse movement.
  EXPECT_TRUE(off([](SliderConditions& d) { d.mouse_recent = false, d.user_pause = true; }));
}

TEST(Slider, ClickSeeksAcrossTheWholeFile) {
  // 320 x 240 buffer, 50 frames.
  EXPECT_EQ(slider_hit(9, 239, 320, 240, 50), 1u);
  EXPECT_EQ(slider_hit(311, 239, 320, 240, 50), 50u);
  EXPECT_EQ(slider_hit(164, 230, 320, 240, 50), 26u);
  EXPECT_EQ(slider_hit(8, 239, 320, 240, 50), 0u);  // beyond the ends
  EXPECT_EQ(slider_hit(312, 239, 320, 240, 50), 0u);
  EXPECT_EQ(slider_hit(100, 224, 320, 240, 50), 0u);  // above the bottom 15 rows
  int32_t x = 0, y = 0;
  // (110 - 10) / 2 = 50 and (500 - 20) / 2 = 240: the picture's origin is subtracted, then the
  // shown 640 x 480 is scaled to the 320 x 240 buffer.
  client_to_buffer(110, 500, 10, 20, 640, 480, 320, 240, &x, &y);  // shown twice as large
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 240);
}

TEST(Slider, DrawsTrackAndThumb) {
  constexpr uint32_t w = 40, h = 20;
  constexpr uint32_t kGrey = 0x00808080;
  std::vector<uint32_t> px(w * h, kGrey);
  auto at = [&](int x, int y) { return px[y * w + x]; };
  draw_slider(reinterpret_cast<uint8_t*>(px.data()), w * 4, w, h, 1, 5, false);
  // The track's black outline covers x 7 to 32 and rows h - 9 to h - 6, white inside; the thumb's
  // outline covers x 7 to 10 and rows h - 13 to h - 2.
  EXPECT_EQ(at(6, h - 9), kGrey);
  EXPECT_EQ(at(7, h - 9), 0u);
  EXPECT_EQ(at(32, h - 6), 0u);
  EXPECT_EQ(at(33, h - 6), kGrey);
  EXPECT_EQ(at(7, h - 8), 0u);
  EXPECT_EQ(at(20, h - 8), 0x00FFFFFFu);
  EXPECT_EQ(at(32, h - 7), 0u);
  EXPECT_EQ(at(20, h - 10), kGrey);
  // Thumb at frame 1: x 7 to 10.
  EXPECT_EQ(at(7, h - 13), 0u);
  EXPECT_EQ(at(10, h - 2), 0u);
  EXPECT_EQ(at(7, h - 12), 0u);
  EXPECT_EQ(at(8, h - 12), 0x00FFFFFFu);
  EXPECT_EQ(at(9, h - 3), 0x00FFFFFFu);
  EXPECT_EQ(at(10, h - 3), 0u);
  EXPECT_EQ(at(11, h - 12), kGrey);
  EXPECT_EQ(at(8, h - 14), kGrey);

  // Last frame: x0 = 7 + 24 = 31; while stepping the outer columns stay.
  std::fill(px.begin(), px.end(), kGrey);
  draw_slider(reinterpret_cast<uint8_t*>(px.data()), w * 4, w, h, 5, 5, true);
  EXPECT_EQ(at(31, h - 13), 0u);
  EXPECT_EQ(at(31, h - 12), kGrey);
  EXPECT_EQ(at(34, h - 4), kGrey);
  EXPECT_EQ(at(32, h - 12), 0x00FFFFFFu);
  EXPECT_EQ(at(34, h - 2), 0u);
}

}  // namespace
}  // namespace lumo::player
