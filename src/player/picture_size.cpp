/*
 * Works out the picture's size and where it goes. picture_size resolves each axis's fraction
 * against the video and the screen. When both axes ask for the full screen, full_screen_fit first
 * shrinks the screen size to the video's aspect ratio. An axis exactly twice the video picks a
 * doubling scaling mode instead of a stretch. window_layout then places either the window or, on a
 * black background, the picture inside a window that covers the screen, rounding x down to an
 * alignment and widening the client for the statistics line.
 */
#include "player/picture_size.h"

#include <algorithm>

#include "platform/present_rules.h"

namespace lumo::player {

void full_screen_fit(uint32_t video_width, uint32_t video_height, int32_t screen_width,
                     int32_t screen_height, int32_t* width, int32_t* height) {
  if (video_width == 0 || video_height == 0) {
    *width = screen_width;
    *height = screen_height;
    return;
  }
  // This is the width the screen height allows. For example, 320x240 on 1920x1080 gives
  // 1080*320/240 = 1440, which is at most 1920, so the result is 1440x1080. A wider video is
  // limited by the screen width instead.
  const int64_t fit_width = int64_t{screen_height} * video_width / video_height;
  if (fit_width > screen_width) {
    *width = screen_width;
    *height = static_cast<int32_t>(int64_t{screen_width} * video_height / video_width);
  } else {
    *width = static_cast<int32_t>(fit_width);
    *height = screen_height;
  }
}

AxisSize resolve_axis(const Fraction& value, uint32_t video_size, int32_t screen_size,
                      bool x_axis) {
  AxisSize out;
  const int64_t denominator = value.denominator == 0 ? 1 : value.denominator;
  int64_t size = video_size;
  // A positive fraction is a size in pixels. A negative one multiplies the video size, except
  // -1/1, which takes the screen size. Zero keeps the video's size. For example, {-2,1} on a
  // 320-wide video gives 640.
  if (value.numerator > 0) {
    size = value.numerator / denominator;
  } else if (value.numerator < 0) {
    size = (value.numerator == -1 && denominator == 1)
               ? screen_size
               : -value.numerator * int64_t{video_size} / denominator;
  }
  // Keeps absurd requests within what a window can be.
  out.size = static_cast<int32_t>(std::clamp<int64_t>(size, 1, 1 << 16));
  out.stretch = stretch_need(video_size, static_cast<uint32_t>(out.size), x_axis);
  return out;
}

PictureSize picture_size(const Fraction& width, const Fraction& height, uint32_t video_width,
                         uint32_t video_height, int32_t screen_width, int32_t screen_height,
                         uint32_t handle_scaling_mode) {
  const Fraction full{-1, 1};
  if (width == full && height == full) {
    full_screen_fit(video_width, video_height, screen_width, screen_height, &screen_width,
                    &screen_height);
  }
  const AxisSize w = resolve_axis(width, video_width, screen_width, true);
  const AxisSize h = resolve_axis(height, video_height, screen_height, false);
  PictureSize out;
  out.width = w.size;
  out.height = h.size;
  out.stretch = w.stretch | h.stretch;
  // Only with scaling mode 0: an exact double on both axes picks 4, width only 3, height only 1,
  // and the stretch is cleared. For example, 320x240 shown at 640x240 gives 3.
  if (handle_scaling_mode == 0) {
    const bool double_width = int64_t{w.size} == 2 * int64_t{video_width};
    const bool double_height = int64_t{h.size} == 2 * int64_t{video_height};
    if (double_width || double_height) {
      out.scaling_mode = double_width && double_height ? 4 : double_width ? 3 : 1;
      out.stretch = 0;
    }
  }
  return out;
}

int32_t picture_alignment(uint32_t screen_bits) {
  // This is the x alignment in pixels for a picture on a black background.
  if (screen_bits == 32) return 2;
  if (screen_bits == 24) return 8;
  return 4;
}

namespace {

// x is rounded down to a multiple of 4, y is not.
int32_t centred(int32_t screen, int32_t window, int32_t frame_before, bool x_axis) {
  // A window wider or taller than the screen starts at minus its frame, so the client's edge sits
  // at the screen's edge.
  if (window > screen) return -frame_before;
  const int32_t at = (screen - window) / 2;
  return x_axis ? at & ~3 : at;
}

}  // namespace

Layout window_layout(const LayoutInput& in) {
  Layout out;
  const int32_t frame_width = in.frame_left + in.frame_right;
  const int32_t frame_height = in.frame_top + in.frame_bottom;
  const int32_t line = in.statistics ? in.line_height : 0;
  if (in.black_background) {
    // The window covers the screen; the position places the picture in it.
    out.window_x = 0;
    out.window_y = 0;
    out.client_width = in.screen_width;
    out.client_height = in.screen_height;
    int32_t x = in.x;
    if (x == kCentred) {
      x = (in.screen_width - in.picture_width) / 2;
      // The double modulo keeps the remainder non-negative, so a negative x still rounds down: -6
      // becomes -8.
      x -= ((x % 4) + 4) % 4;  // the centred x of any window, then the screen's alignment
    }
    const int32_t y = in.y == kCentred ? (in.screen_height - in.picture_height) / 2 : in.y;
    const int32_t align = picture_alignment(in.screen_bits);
    // For example, x = 100 at 24 bits: 100 % 8 = 4, giving 96.
    x -= ((x % align) + align) % align;
    out.picture_x = x;
    // The client already covers the screen, so the statistics line moves the picture down rather
    // than growing the client.
    out.picture_y = y + line;
  } else {
    out.client_width = in.picture_width;
    out.client_height = in.picture_height;
    out.window_x = in.x == kCentred ? centred(in.screen_width, in.picture_width + frame_width,
                                              in.frame_left, true)
                                    : in.x;
    out.window_y = in.y == kCentred ? centred(in.screen_height, in.picture_height + frame_height,
                                              in.frame_top, false)
                                    : in.y;
  }
  if (in.statistics) {
    out.statistics_height = line;
    if (!in.black_background) {
      out.client_height += line;
      out.picture_y += line;
      // The client is at least as wide as the statistics text plus 8, and the picture shifts right
      // by half the extra, rounded down to a multiple of 4. For example, a 200-wide picture with
      // 300-wide text gives a least width of 308 and a shift of 54 & ~3 = 52.
      const int32_t least = in.line_width + 8;
      if (out.client_width < least) {
        out.picture_x += ((least - out.client_width) / 2) & ~3;
        out.client_width = least;
      }
    }
  }
  return out;
}

}  // namespace lumo::player
