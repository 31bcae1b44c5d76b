/*
 * Converts between frame numbers and milliseconds for the slider texts and for jumps; every
 * conversion gives 0 or empty text when the rate or divisor is 0.
 */
#include "player/media_time.h"

#include <algorithm>
#include <cstdio>

namespace lumo::player {

uint64_t frame_start_ms(uint32_t frame, uint32_t rate, uint32_t rate_div) {
  if (rate == 0 || rate_div == 0 || frame <= 1) return 0;
  // Frame 1 starts at 0; for example, frame 26 at 25/1 fps starts at 25*1000/25 = 1000 ms.
  return uint64_t{frame - 1} * 1000 * rate_div / rate;
}

std::string clock_text(uint64_t ms) {
  const uint64_t seconds = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

std::string position_text(uint32_t shown_frame, uint32_t frame_count, uint32_t rate,
                          uint32_t rate_div) {
  if (rate == 0 || rate_div == 0) return {};
  // Counts each frame's full period: 250 frames at 25/1 give 10000 ms, "00:10".
  const uint64_t length = uint64_t{frame_count} * 1000 * rate_div / rate;
  return clock_text(frame_start_ms(shown_frame, rate, rate_div)) + " / " + clock_text(length);
}

int64_t frames_in_ms(int64_t ms, uint32_t rate, uint32_t rate_div) {
  if (rate == 0 || rate_div == 0) return 0;
  const int64_t scaled = (ms < 0 ? -ms : ms) * int64_t{rate};
  const int64_t whole = int64_t{rate_div} * 1000;
  // Rounds half up on the magnitude: 1000 ms at 30000/1001 gives (30000000+500500)/1001000 = 30.
  const int64_t frames = (scaled + whole / 2) / whole;
  return ms < 0 ? -frames : frames;
}

uint32_t jump_target(uint32_t shown_frame, uint32_t frame_count, int64_t delta,
                     const std::function<uint32_t(uint32_t)>& key_frame_at_or_before) {
  if (frame_count == 0) return 0;
  const int64_t aim = std::clamp<int64_t>(int64_t{shown_frame} + delta, 1, frame_count);
  const uint32_t key = key_frame_at_or_before(static_cast<uint32_t>(aim));
  // Backward jumps always land on the key frame; forward ones take it only when it lies past the
  // shown frame.
  if (delta < 0 || key > shown_frame) return key;
  return static_cast<uint32_t>(aim);
}

}  // namespace lumo::player
