// The seek slider drawn into the bottom of the picture: when it shows, where
// a click lands, and its pixels.
#pragma once

#include <cstdint>

namespace lumo::player {

struct SliderConditions {
  uint32_t frame_count = 0;
  bool screen_saver = false;
  uint32_t blit_style = 0;    // the buffer's style
  uint32_t surface_type = 0;  // the buffer's pixel layout
  uint32_t buffer_width = 0, buffer_height = 0;
  bool disabled = false;      // /U 8
  bool mouse_recent = false;  // moved within the last second
  bool user_pause = false;
};

constexpr uint32_t kSliderRecentMs = 1000;

bool slider_visible(const SliderConditions& c);

// The frame a click at buffer pixel (x, y) seeks to, or 0 when the click is
// not on the slider.
uint32_t slider_hit(int32_t x, int32_t y, uint32_t buffer_width, uint32_t buffer_height,
                    uint32_t frame_count);

// A click in client coordinates mapped into buffer pixels.
void client_to_buffer(int32_t client_x, int32_t client_y, int32_t picture_x, int32_t picture_y,
                      uint32_t shown_width, uint32_t shown_height, uint32_t buffer_width,
                      uint32_t buffer_height, int32_t* x, int32_t* y);

// Draws track and thumb into 32-bit pixels (pitch in bytes). While stepping
// the thumb's outer columns are left as they are.
void draw_slider(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                 uint32_t shown_frame, uint32_t frame_count, bool stepping);

// Rows at the bottom that the slider covers: what a blit while stepping shows.
constexpr uint32_t kSliderRows = 12;

}  // namespace lumo::player
