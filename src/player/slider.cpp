/*
 * Decides when the seek slider shows, maps clicks onto frames and draws it in the bottom rows of a
 * 32-bit buffer. The track spans columns 7 to width-8. The thumb's column and slider_hit's frame
 * both scale across that width.
 */
#include "player/slider.h"

#include <cstring>

namespace lumo::player {
namespace {

constexpr uint32_t kBlack = 0x00000000u;
constexpr uint32_t kWhite = 0x00FFFFFFu;
constexpr uint32_t kDibStyle = 2;
constexpr uint32_t kXrgb32 = 3;

void put(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, int64_t x, int64_t y,
         uint32_t value) {
  // Every pixel is clipped here, so the drawing code may compute coordinates off the buffer.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::memcpy(pixels + y * pitch + x * 4, &value, 4);
}

}  // namespace

bool slider_visible(const SliderConditions& c) {
  return c.frame_count >= 2 && !c.screen_saver && c.blit_style == kDibStyle &&
         c.surface_type == kXrgb32 && c.buffer_width > 24 && c.buffer_height > 12 && !c.disabled &&
         (c.mouse_recent || c.user_pause);
}

uint32_t slider_hit(int32_t x, int32_t y, uint32_t buffer_width, uint32_t buffer_height,
                    uint32_t frame_count) {
  const int64_t w = buffer_width;
  // Only clicks in the bottom 15 rows, strictly between columns 8 and width-8, count.
  if (!(y > int64_t{buffer_height} - 16 && x > 8 && x < w - 8) || w <= 8) return 0;
  // Rounded to the nearest frame: width 108 with 10 frames gives frame 1 at x=9, frame 6 at x=58
  // (549/100+1) and frame 10 at x=99.
  return static_cast<uint32_t>(((x - 8) * int64_t{frame_count} + (w - 8) / 2 - 1) / (w - 8) + 1);
}

void client_to_buffer(int32_t client_x, int32_t client_y, int32_t picture_x, int32_t picture_y,
                      uint32_t shown_width, uint32_t shown_height, uint32_t buffer_width,
                      uint32_t buffer_height, int32_t* x, int32_t* y) {
  const int64_t dx = int64_t{client_x} - picture_x;
  // Scales by buffer size over shown size; a zero shown size keeps the raw offset.
  const int64_t dy = int64_t{client_y} - picture_y;
  *x = static_cast<int32_t>(shown_width ? dx * buffer_width / shown_width : dx);
  *y = static_cast<int32_t>(shown_height ? dy * buffer_height / shown_height : dy);
}

void draw_slider(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                 uint32_t shown_frame, uint32_t frame_count, bool stepping) {
  if (width <= 24 || height <= 12 || frame_count < 2) return;
  const int64_t w = width, h = height;
  for (int64_t x = 7; x <= w - 8; ++x) {
    put(pixels, pitch, width, height, x, h - 9, kBlack);
    put(pixels, pitch, width, height, x, h - 6, kBlack);
    const uint32_t inner = (x == 7 || x == w - 8) ? kBlack : kWhite;
    put(pixels, pitch, width, height, x, h - 8, inner);
    put(pixels, pitch, width, height, x, h - 7, inner);
  }
  // Clamps the frame into 1..frame_count, so the thumb stays on the track.
  const int64_t shown = shown_frame < 1 ? 1 : shown_frame > frame_count ? frame_count : shown_frame;
  // Example: width 108 with 10 frames puts frame 1 at column 7 and frame 10 at column 99; the
  // 4-column thumb ends at 102.
  const int64_t x0 = 7 + (w - 16) * (shown - 1) / (int64_t{frame_count} - 1);
  for (int64_t x = x0; x < x0 + 4; ++x) {
    put(pixels, pitch, width, height, x, h - 13, kBlack);
    put(pixels, pitch, width, height, x, h - 2, kBlack);
    const bool outer = x == x0 || x == x0 + 3;
    // Only the black caps above and below are drawn in those columns.
    if (outer && stepping) continue;
    for (int64_t y = h - 12; y <= h - 3; ++y)
      put(pixels, pitch, width, height, x, y, outer ? kBlack : kWhite);
  }
}

}  // namespace lumo::player
