// Picture size and window placement: how big the picture is shown, how the
// presentation buffer must stretch it, and where the window and the picture
// go on the screen.
#pragma once

#include <cstdint>

#include "player/player_settings.h"

namespace lumo::player {

// Largest picture of the video's aspect that fits the screen: limited by the
// screen height unless that makes it wider than the screen.
void full_screen_fit(uint32_t video_width, uint32_t video_height, int32_t screen_width,
                     int32_t screen_height, int32_t* width, int32_t* height);

struct AxisSize {
  int32_t size = 0;
  uint32_t stretch = 0;  // the presentation buffer's stretch bits for this axis
};

// One axis of /W or /H: 0 the video's own size; positive numerator over
// denominator pixels; negative a scale factor, -1 the screen (or, full
// screen, the fitted) size.
AxisSize resolve_axis(const Fraction& value, uint32_t video_size, int32_t screen_size, bool x_axis);

struct PictureSize {
  int32_t width = 0, height = 0;  // shown size
  uint32_t stretch = 0;           // stretch bits of both axes
  uint32_t scaling_mode = 0;      // mode the handle takes to double itself, 0 none
};

// The whole picture-size rule. `handle_scaling_mode` is the first-generation
// scaling mode the file already has (0 none); only then may the handle be
// doubled, and a doubled handle needs no stretching.
PictureSize picture_size(const Fraction& width, const Fraction& height, uint32_t video_width,
                         uint32_t video_height, int32_t screen_width, int32_t screen_height,
                         uint32_t handle_scaling_mode);

struct LayoutInput {
  int32_t picture_width = 0, picture_height = 0;
  int32_t x = kCentred, y = kCentred;  // requested outer position
  int32_t screen_width = 0, screen_height = 0;
  uint32_t screen_bits = 32;
  int32_t frame_left = 0, frame_top = 0, frame_right = 0, frame_bottom = 0;
  bool black_background = false;
  bool statistics = false;
  int32_t line_width = 0, line_height = 0;  // of the statistics sample line
};

struct Layout {
  int32_t window_x = 0, window_y = 0;  // outer position
  int32_t client_width = 0, client_height = 0;
  int32_t picture_x = 0, picture_y = 0;  // in the client area
  int32_t statistics_height = 0;         // line at the client's top, 0 none
};

// Pixels the picture's left edge is aligned to on a screen of that depth.
int32_t picture_alignment(uint32_t screen_bits);

Layout window_layout(const LayoutInput& in);

// The sample line that sizes the statistics line's width.
constexpr const char* kStatisticsSample =
    "Fre: 2000, FPS: 100.0, Buf: 100%, Vid: 55%, Aud: 55%, Blit: 55%, Read: 55%, Back: 55%, Rate: "
    "1000000";

}  // namespace lumo::player
