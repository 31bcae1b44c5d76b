// Sizing the picture, opening the presentation buffer and placing the window
// for a newly opened file; fitting the picture into a resized window.
#include "player/picture_size.h"
#include "player/player_state.h"

namespace lumo::player {
namespace {

// Replaces the scaling bits from 28 upward with `mode`. Modes 1 and 4 double the height and 3 and
// 4 the width, so mode 4 turns a 320x240 handle into 640x480.
void apply_scaling_mode(HLUMO h, uint32_t mode) {
  h->flags = (h->flags & ~uint32_t{LUMO_OPEN_SCALING_MASK}) | (mode << 28);
  if (mode == 1 || mode == 4) h->height *= 2;
  if (mode == 3 || mode == 4) h->width *= 2;
}

// The display mode is requested before the open, so the buffer is created on the new screen at the
// handle's size, already doubled when a scaling mode was applied.
PresentBuffer* open_buffer(Player& p, uint32_t flags) {
  if (p.s.display_mode_given) {
    present_buffer_request_display_mode(p.s.display_width, p.s.display_height,
                                        static_cast<uint32_t>(p.s.display_depth_code));
  }
  return present_buffer_open(p.window, p.handle->width, p.handle->height, flags);
}

}  // namespace

// The picture is sized first because a doubled handle changes the size the buffer is opened at. On
// failure the window is hidden, the error is shown, and the window and handle are both released
// before returning false.
bool place_picture(Player& p) {
  HLUMO h = p.handle;
  platform::DisplayInfo screen;
  platform::display_info(p.window, &screen);
  // With /D the requested resolution is the screen the picture is fitted to.
  const auto use_requested_mode = [&p](platform::DisplayInfo& info) {
    if (p.s.display_mode_given && p.s.display_width > 0 && p.s.display_height > 0) {
      info.width = p.s.display_width;
      info.height = p.s.display_height;
    }
  };
  use_requested_mode(screen);

  // The file's mode is taken before doubling; picture_size may choose a doubling mode only when
  // this is 0.
  const uint32_t file_mode = (h->flags & LUMO_OPEN_SCALING_MASK) >> 28;
  const PictureSize size = picture_size(p.s.stretch_width, p.s.stretch_height, h->width, h->height,
                                        screen.width, screen.height, file_mode);
  if (size.scaling_mode) apply_scaling_mode(h, size.scaling_mode);

  // Borders are painted only on a normal background without the statistics line.
  p.paint_borders = !p.s.black_background && !p.s.show_statistics;
  uint32_t flags = static_cast<uint32_t>(p.s.blit_style) | size.stretch;
  if (p.s.display_mode_given) flags |= PRESENT_FULL_SCREEN;
  p.buffer = open_buffer(p, flags);
  // The previous file's spare buffer is always released; when the first open failed, one more open
  // is tried after that release.
  if (p.spare) {
    present_buffer_close(p.spare);
    p.spare = nullptr;
    if (!p.buffer) p.buffer = open_buffer(p, flags);
  }
  if (!p.buffer) {
    platform::window_hide(p.window);
    const std::string error = present_buffer_last_error();
    platform::show_message_box("Lumo Error", error.c_str(), platform::BoxKind::kError, p.window,
                               p.file_name.c_str());
    destroy_window(p);
    lumo_close(p.handle);
    p.handle = nullptr;
    return false;
  }
  // The buffer stretches from the handle's size to this shown size.
  present_buffer_set_target(p.buffer, static_cast<uint32_t>(size.width),
                            static_cast<uint32_t>(size.height));
  // A display-mode buffer changed the screen.
  platform::display_info(p.window, &screen);
  use_requested_mode(screen);

  LayoutInput in;
  in.picture_width = size.width;
  in.picture_height = size.height;
  in.x = p.s.window_x;
  in.y = p.s.window_y;
  in.screen_width = screen.width;
  in.screen_height = screen.height;
  in.screen_bits = screen.bits_per_pixel;
  const platform::FrameSizes frame = platform::window_frame(p.window);
  in.frame_left = frame.left;
  in.frame_top = frame.top;
  in.frame_right = frame.right;
  in.frame_bottom = frame.bottom;
  // A window in a display mode of its own covers the screen: the picture is
  // placed in it as on a black background.
  in.black_background = p.s.black_background || p.buffer->changed_display_mode;
  in.statistics = p.s.show_statistics;
  // If the sample line cannot be measured, a 16-pixel line of no set width is assumed.
  if (in.statistics &&
      !platform::text_line_size(kStatisticsSample, &in.line_width, &in.line_height)) {
    in.line_width = 0;
    in.line_height = 16;
  }
  const Layout layout = window_layout(in);

  // The client size is stored so that relayout_for_size recognises the resize this call causes and
  // skips refitting.
  p.video_x = layout.picture_x;
  p.video_y = layout.picture_y;
  p.video_width = size.width;
  p.video_height = size.height;
  p.statistics_height = layout.statistics_height;
  p.client_width = layout.client_width;
  p.client_height = layout.client_height;
  platform::window_set_client_size(p.window, layout.client_width, layout.client_height);
  platform::window_set_position(p.window, layout.window_x, layout.window_y);
  platform::window_show(p.window);
  present_buffer_set_position(p.buffer, p.video_x, p.video_y);

  // Read again because apply_scaling_mode may have set a new mode; modes 2, 5 and 6 mark the
  // picture interlaced and turn border painting off.
  const uint32_t mode = (h->flags & LUMO_OPEN_SCALING_MASK) >> 28;
  p.interlaced = mode == 2 || mode == 5 || mode == 6;
  if (p.interlaced) p.paint_borders = false;
  p.force_copy = COPY_ALL;
  repaint(p);
  enter_full_screen_when_asked(p);
  return true;
}

void relayout_for_size(Player& p, int32_t client_width, int32_t client_height) {
  // The size the player gave the window itself needs no refitting.
  if (client_width == p.client_width && client_height == p.client_height) return;
  fit_picture_to_client(p, client_width, client_height);
}

void fit_picture_to_client(Player& p, int32_t client_width, int32_t client_height) {
  // The new client size is stored before the room check, so a window too short for the picture
  // still records its size.
  if (!p.buffer || p.s.black_background || client_width <= 0 || client_height <= 0) return;
  p.client_width = client_width;
  p.client_height = client_height;
  const int32_t room_height = client_height - p.statistics_height;
  if (room_height <= 0) return;
  // A zero buffer dimension counts as 1 so the aspect divisions never divide by zero.
  const int64_t bw = p.buffer->width ? p.buffer->width : 1;
  const int64_t bh = p.buffer->height ? p.buffer->height : 1;
  // The fit is tried at full width first and falls back to full height. A 320x240 buffer in an
  // 800x700 client with a 20-pixel line gives 800x600, since 600 fits in 680. In a 1000x500 client
  // with no line, the height would be 750, so it becomes 500 and the width 666. The products are
  // 64-bit to avoid overflow.
  int64_t w = client_width;
  int64_t hgt = w * bh / bw;
  if (hgt > room_height) {
    hgt = room_height;
    w = hgt * bw / bh;
  }
  present_buffer_set_target(p.buffer, static_cast<uint32_t>(std::max<int64_t>(w, 1)),
                            static_cast<uint32_t>(std::max<int64_t>(hgt, 1)));
  // A style that cannot stretch keeps its size: that is the size centred.
  p.video_width = static_cast<int32_t>(p.buffer->target_width);
  p.video_height = static_cast<int32_t>(p.buffer->target_height);
  // Centred horizontally and, below the statistics line, vertically: the 800x600 case lands at x
  // 0, y 20+(680-600)/2 = 60.
  p.video_x = (client_width - p.video_width) / 2;
  p.video_y = p.statistics_height + (room_height - p.video_height) / 2;
  p.force_copy = COPY_ALL;
  present_buffer_set_position(p.buffer, p.video_x, p.video_y);
  repaint(p);
  update_overlays(p, false);
  frame_check(p);
}

}  // namespace lumo::player
