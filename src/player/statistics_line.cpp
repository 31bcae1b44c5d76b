/*
 * Builds the one-line running statistics text from a RealtimeStats snapshot: the frame rate in
 * tenths, the read buffer fill and each activity's share of the timed span, all as integers
 * printed into a fixed buffer.
 */
#include "player/statistics_line.h"

#include <cstdio>

namespace lumo::player {

std::string statistics_line(const RealtimeStats& s, uint32_t shown_frame) {
  // A span of 0 ms (the first frame) counts as 1 ms rather than dividing by 0.
  const int64_t span = s.span_ms ? s.span_ms : 1;
  // Frames per second times ten: 30 frames in 1000 ms gives 300, printed as 30.0.
  const int64_t g = int64_t{s.span_frames} * 10000 / span;
  const auto percent = [&](int64_t ms) { return static_cast<int>(ms * 100 / span); };
  // Rounded fill percentage; the +1 on both sides keeps a zero buffer size from dividing by zero,
  // and 499 of 999 gives (500 + 5) / 10 = 50.
  const int64_t buf =
      ((int64_t{s.read_buffer_used} + 1) * 1000 / (int64_t{s.read_buffer_size} + 1) + 5) / 10;
  char text[256];
  std::snprintf(text, sizeof text,
                "Fr: %i, FPS: %i.%0i, Buf: %i%%, Vid: %i%%, Aud: %i%%, Blit: %i%%, Read: %i%%, "
                "Back: %i%%, Rate: %i",
                static_cast<int>(shown_frame), static_cast<int>(g / 10), static_cast<int>(g % 10),
                static_cast<int>(buf), percent(s.video_ms), percent(s.audio_ms), percent(s.blit_ms),
                percent(int64_t{s.reading_ms} + s.idle_reading_ms),
                percent(s.background_reading_ms), static_cast<int>(s.data_rate));
  return text;
}

}  // namespace lumo::player
