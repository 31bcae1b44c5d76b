// Texts over the picture: the times above the slider (the position and the
// time under the pointer) and a brief notice such as the volume, which
// stands in the statistics line when there is one.
#include "player/handle_queries.h"
#include "player/media_time.h"
#include "player/player_state.h"
#include "player/slider.h"

namespace lumo::player {
namespace {

constexpr uint32_t kNoticeMs = 1500;
constexpr platform::Colour kText{255, 255, 255};
constexpr platform::Colour kBackground{0, 0, 0};
// The slider's thumb reaches this many rows above the picture's bottom.
constexpr uint32_t kThumbRows = 13;

bool same_texts(const std::vector<platform::OverlayText>& a,
                const std::vector<platform::OverlayText>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].text != b[i].text || a[i].center_x != b[i].center_x || a[i].y != b[i].y) return false;
  }
  return true;
}

platform::OverlayText text_at(const std::string& text, int32_t center_x, int32_t y) {
  platform::OverlayText t;
  t.text = text;
  t.center_x = center_x;
  t.y = y;
  t.text_colour = kText;
  t.background = kBackground;
  return t;
}

// Above the thumb: the position at the slider's left end, and the time of
// the frame a click would seek to when the pointer is on the slider.
void add_slider_times(const Player& p, std::vector<platform::OverlayText>* out) {
  if (p.shown_frame == 0 || !slider_shows(p)) return;
  HLUMO h = p.handle;
  uint32_t rate = 0, rate_div = 1;
  file_frame_rate(h, &rate, &rate_div);
  const std::string position = position_text(p.shown_frame, h->frame_count, rate, rate_div);
  int32_t width = 0, height = 0;
  if (position.empty() || !platform::text_line_size(position, &width, &height)) return;
  const int64_t bh = p.buffer->height;
  const int64_t thumb_top = p.video_y + (bh - kThumbRows) * p.video_height / bh;
  const int32_t y = static_cast<int32_t>(thumb_top) - height - 2;
  if (y < p.video_y) return;  // no room above the slider
  out->push_back(text_at(position, p.video_x + 4 + width / 2, y));
  if (p.pointer_x == INT32_MIN) return;
  int32_t bx = 0, by = 0;
  client_to_buffer(p.pointer_x, p.pointer_y, p.video_x, p.video_y,
                   static_cast<uint32_t>(p.video_width), static_cast<uint32_t>(p.video_height),
                   p.buffer->width, p.buffer->height, &bx, &by);
  const uint32_t frame = slider_hit(bx, by, p.buffer->width, p.buffer->height, h->frame_count);
  if (frame == 0) return;
  out->push_back(text_at(clock_text(frame_start_ms(frame, rate, rate_div)), p.pointer_x, y));
}

void present_again(Player& p) {
  if (p.buffer && p.shown_frame != 0) present_buffer_blit(p.buffer, nullptr, 0);
}

}  // namespace

void draw_statistics_text(Player& p) {
  if (!p.s.show_statistics || !p.window) return;
  int32_t client_width = 0, client_height = 0;
  platform::window_client_size(p.window, &client_width, &client_height);
  platform::window_draw_text_line(p.window, p.notice.empty() ? p.statistics_text : p.notice, 0, 0,
                                  client_width, p.statistics_height, client_width / 2,
                                  {255, 255, 0}, {0, 0, 0});
}

void update_overlays(Player& p, bool present) {
  if (!p.window) return;
  std::vector<platform::OverlayText> texts;
  if (p.buffer && p.handle) add_slider_times(p, &texts);
  if (!p.notice.empty() && !p.s.show_statistics) {
    texts.push_back(text_at(p.notice, p.video_x + p.video_width / 2, p.video_y + 4));
  }
  if (same_texts(texts, p.overlays)) return;
  // Texts painted on a window surface go with a whole new picture.
  if (texts.size() < p.overlays.size()) p.force_copy = COPY_ALL;
  p.overlays = texts;
  platform::window_set_overlays(p.window, texts);
  if (present) present_again(p);
}

void show_notice(Player& p, const std::string& text) {
  p.notice = text;
  p.notice_until = lumo_milliseconds() + kNoticeMs;
  draw_statistics_text(p);
  update_overlays(p, false);
  present_again(p);
}

void end_expired_notice(Player& p) {
  if (p.notice.empty() || static_cast<int32_t>(lumo_milliseconds() - p.notice_until) < 0) return;
  p.notice.clear();
  draw_statistics_text(p);
  update_overlays(p, false);
  p.force_copy = COPY_ALL;
  present_again(p);
}

}  // namespace lumo::player
