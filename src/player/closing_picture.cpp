// The built-in closing picture shown for a moment after the last file.
#include "player/closing_picture/closing_picture.h"
#include "player/player_state.h"

namespace lumo::player {
namespace {

constexpr uint32_t kClosingMs = 2250;
constexpr int32_t kClosingLoops = 65536;

}  // namespace

void show_closing_picture(Player& p) {
  // Taken already when the last file ended or the user stopped.
  if (!p.summary_captured) capture_summary(p);
  HLUMO closing =
      lumo_open(reinterpret_cast<const char*>(closing_picture_data()), LUMO_OPEN_MEMORY);
  lumo_close(p.handle);
  p.handle = closing;
  p.closing_shown = true;
  p.closing_deadline = lumo_milliseconds() + kClosingMs;
  p.step_target = 0;
  p.user_pause = false;
  if (!closing || !p.window) return;
  platform::window_fill_black(p.window, 0, 0, 4096, 4096);
  p.loop_count = kClosingLoops;

  const uint32_t w = closing->width, h = closing->height;
  // A planar buffer cannot take the picture off its corner: it needs one of
  // the picture's own size.
  const bool planar = p.buffer && (p.buffer->flags & PRESENT_FLAG_SURFACE_TYPE) == SURFACE_YV12;
  if (p.buffer && (p.buffer->width < w || p.buffer->height < h ||
                   (planar && (p.buffer->width != w || p.buffer->height != h)))) {
    // A buffer that changed the display mode is given up before a smaller
    // screen would have to hold a bigger picture.
    present_buffer_close(p.buffer);
    p.buffer = nullptr;
  }
  int32_t client_width = 0, client_height = 0;
  platform::window_client_size(p.window, &client_width, &client_height);
  if (!p.buffer) {
    p.buffer = present_buffer_open(p.window, w, h, static_cast<uint32_t>(p.s.blit_style));
    if (!p.buffer) {
      lumo_close(p.handle);
      p.handle = nullptr;
      return;
    }
    // A full-screen window keeps covering the screen.
    if (!p.s.black_background && !platform::window_full_screen(p.window)) {
      platform::DisplayInfo screen;
      platform::display_info(p.window, &screen);
      const platform::FrameSizes frame = platform::window_frame(p.window);
      client_width = static_cast<int32_t>(w);
      client_height = static_cast<int32_t>(h);
      p.client_width = client_width;
      p.client_height = client_height;
      platform::window_set_client_size(p.window, client_width, client_height);
      platform::window_set_position(p.window,
                                    (screen.width - client_width - frame.left - frame.right) / 2,
                                    (screen.height - client_height - frame.top - frame.bottom) / 2);
    }
    // Shown at its own size, centred in the window below the statistics line.
    p.video_width = static_cast<int32_t>(w);
    p.video_height = static_cast<int32_t>(h);
    p.video_x = (client_width - p.video_width) / 2;
    p.video_y = p.statistics_height + (client_height - p.statistics_height - p.video_height) / 2;
    present_buffer_set_target(p.buffer, w, h);
    present_buffer_set_position(p.buffer, p.video_x, p.video_y);
  } else {
    // The buffer stays as it is shown; the picture goes into its middle.
    if (present_buffer_lock(p.buffer)) {
      present_buffer_clear(p.buffer->pixels, p.buffer->flags & PRESENT_FLAG_SURFACE_TYPE,
                           p.buffer->pitch, p.buffer->width, p.buffer->height);
      present_buffer_unlock(p.buffer);
    }
    p.copy_offset_x = ((p.buffer->width - w) / 2) & ~1u;
    p.copy_offset_y = (p.buffer->height - h) / 2;
  }
  p.force_copy = COPY_ALL;
  decode_start(p);
}

}  // namespace lumo::player
