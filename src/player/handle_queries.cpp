/*
 * Thin wrappers over the core's sound volume call and playback summary.
 */
#include "player/handle_queries.h"

#include "lumo/lumo_sound.h"

namespace lumo::player {

bool set_track_levels(HLUMO h, int32_t level) { return lumo_set_sound_volume(h, level) != 0; }

void file_frame_rate(HLUMO h, uint32_t* rate, uint32_t* rate_div) {
  *rate = 0;
  *rate_div = 1;
  // Without a handle the rate stays 0 over 1, so callers never see a zero divisor.
  if (!h) return;
  PlaybackSummary s{};
  lumo_get_summary(h, &s);
  *rate = s.file_frame_rate;
  *rate_div = s.file_frame_rate_div;
}

}  // namespace lumo::player
