/*
 * Decides for each frame whether a copy converts it, skips it or reports it late, keeping the
 * decision and the skip counters in the caller's SkipState. decide_copy asks should_skip_decision
 * only while copy_needs_lateness holds: the frame is undecided, sound is playing and the frame
 * rate is nonzero. While the decision stays skipped, further copies return late without
 * converting.
 */
#include "convert/copy_lateness.h"

namespace lumo {

SkipAnswer should_skip_decision(SkipState& s, int32_t lateness, uint32_t two_frame_time,
                                bool frame_rate_nonzero, bool has_sound_tracks, bool count_only) {
  SkipAnswer a;
  // Late means more than two frame times behind; a negative lateness never skips.
  if (frame_rate_nonzero && lateness >= 0 && static_cast<uint32_t>(lateness) > two_frame_time) {
    if (has_sound_tracks) {
      if (lateness > kResyncLateness) s.resync = true;
      // At most four skips in a row: with the count at four it is reset to 0 and the frame is
      // shown.
      if (s.consecutive_skips < kMaxConsecutiveSkips) {
        ++s.consecutive_skips;
        // Under count_only the skip still counts toward the limit, but the decision is left
        // undecided and the frame is converted.
        if (!count_only) {
          ++s.skipped_frames;
          s.copy_decision = kCopySkipped;
          s.frame_skipped = true;
        }
        a.skip = true;
        return a;
      }
      s.consecutive_skips = 0;
    } else {
      a.reanchor = true;
    }
  }
  s.copy_decision = kCopyShow;
  return a;
}

bool copy_needs_lateness(const SkipState& s, const CopyTiming& t) {
  return s.copy_decision == kCopyUndecided && t.plays_sound && t.frame_rate_nonzero && !t.paused &&
         t.sound_playing;
}

CopyDecision decide_copy(SkipState& s, const CopyTiming& t, int32_t lateness,
                         uint32_t two_frame_time) {
  CopyDecision d;
  if (s.copy_decision == kCopySkipped) {
    d.late = true;
    return d;
  }
  if (copy_needs_lateness(s, t)) {
    const bool count_only = t.no_skip || t.last_frame;
    const SkipAnswer a = should_skip_decision(s, lateness, two_frame_time, t.frame_rate_nonzero,
                                              t.plays_sound, count_only);
    if (a.skip && !count_only) {
      d.late = true;
      return d;
    }
    d.late = a.skip;
  }
  s.frame_skipped = false;
  d.convert = true;
  return d;
}

}  // namespace lumo
