// Showing a frame on a private X server with a clock the test moves by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/clock.h"
#include "player/player_state.h"
#include "xvfb_display.h"

namespace lumo::player {
namespace {

uint32_t g_now = 1000;
uint32_t scripted_clock() { return g_now; }

// A frame of the file shown in a window through a DIB-section buffer.
class ShowFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMO_REQUIRE_DISPLAY();
    set_clock_override(scripted_clock);
    const char* fixtures = std::getenv("LUMO_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    const std::string file = std::string(fixtures) + "/gen1/s951_64x48_i_a0.lum";
    p.handle = lumo_open(file.c_str(), 0);
    ASSERT_NE(p.handle, nullptr) << lumo_last_error();
    platform::WindowOptions options;
    options.client_width = static_cast<int32_t>(p.handle->width);
    options.client_height = static_cast<int32_t>(p.handle->height);
    options.hidden = false;
    p.window = platform::window_create(options);
    ASSERT_NE(p.window, nullptr);
    p.buffer = present_buffer_open(p.window, p.handle->width, p.handle->height, 2);
    ASSERT_NE(p.buffer, nullptr) << present_buffer_last_error();
    p.loop_count = 0;  // play on
    decode_start(p);
  }
  void TearDown() override {
    if (p.handle) {
      decode_finish(p);
      lumo_close(p.handle);
    }
    present_buffer_close(p.buffer);
    if (p.window) platform::window_destroy(p.window);
    set_clock_override(nullptr);
  }
  uint32_t blit_total() {
    PlaybackSummary s{};
    lumo_get_summary(p.handle, &s);
    return s.blit_ms;
  }

  Player p;
};

// The copy starts the blit clock; the loop's sleep after the frame and the
// next frame test must not count as blitting.
TEST_F(ShowFrame, BlitTimeEndsWithTheBlitNotAtTheNextFrameTest) {
  for (int frame = 0; frame < 3; ++frame) {
    show_next_frame(p);
    EXPECT_EQ(p.shown_frame, static_cast<uint32_t>(frame + 1));
    g_now += 40;  // the loop sleeps until the next frame is due
    lumo_frame_due(p.handle);
  }
  EXPECT_EQ(blit_total(), 0u);
}

// A file that plays to its end: its last frame stays up for its period, and
// the summary is taken then, so that three frames at 30 per second read as
// 100 ms of playback (30.0 frames/s obtained) however long the closing takes.
TEST_F(ShowFrame, LastFrameStaysItsPeriodAndTheSummaryEndsThere) {
  p.loop_count = 1;
  for (int turn = 0; turn < 1000 && !p.closing_shown; ++turn) {
    frame_check(p);
    g_now += 1;
  }
  ASSERT_TRUE(p.closing_shown);
  ASSERT_TRUE(p.summary_captured);
  EXPECT_EQ(p.summary.frames_played, 3u);
  EXPECT_EQ(p.summary.total_time_ms, 100u);
}

}  // namespace
}  // namespace lumo::player
