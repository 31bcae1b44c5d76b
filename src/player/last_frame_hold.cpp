// The last frame of a file that played to its end stays up for its own
// period, as every frame before it did: n frames play for n frame periods
// from the first. Only then has the file ended, and the summary of its
// playback is taken before any sound left over plays out.
#include <chrono>
#include <thread>

#include "player/player_state.h"

namespace lumo::player {
namespace {

// Milliseconds of n frames at rate / divisor frames per second, rounded up.
uint64_t frames_ms(uint64_t n, uint32_t rate, uint32_t divisor) {
  return (n * divisor * 1000 + rate - 1) / rate;
}

// The spin covers what a sleep would overshoot: ending on the very
// millisecond keeps the summary's rate exact.
constexpr uint64_t kSpinMs = 2;

}  // namespace

void hold_last_frame(Player& p) {
  HLUMO h = p.handle;
  if (!h || h->frame_rate == 0) return;
  p.last_frame_held = true;
  // A seek can leave more frames played than time passed: the hold is never
  // longer than the frame's own period.
  p.last_frame_until =
      lumo_milliseconds() + static_cast<uint32_t>(frames_ms(1, h->frame_rate, h->frame_rate_div));
}

bool last_frame_showing(Player& p) {
  if (!p.last_frame_held || !p.handle) return false;
  PlaybackSummary s{};
  const auto spin_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSpinMs + 1);
  for (;;) {
    lumo_get_summary(p.handle, &s);
    const uint64_t played =
        s.frame_rate ? frames_ms(s.frames_played, s.frame_rate, s.frame_rate_div) : 0;
    const int32_t until = static_cast<int32_t>(p.last_frame_until - lumo_milliseconds());
    if (s.total_time_ms >= played || until <= 0) break;
    if (played - s.total_time_ms > kSpinMs || std::chrono::steady_clock::now() > spin_end)
      return true;
    std::this_thread::yield();
  }
  p.last_frame_held = false;
  return false;
}

}  // namespace lumo::player
