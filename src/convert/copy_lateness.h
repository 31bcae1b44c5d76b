// The copy's lateness decision as a pure function of the handle's timing
// state, so that the core can wrap it around the conversion.
#pragma once

#include <cstdint>

namespace lumo {

// Per-handle state the decision reads and updates.
struct SkipState {
  uint8_t copy_decision = 0;       // this frame: 0 not yet decided, 1 show, 2 skipped
  uint32_t consecutive_skips = 0;  // frames skipped in a row, 0 to 4
  uint32_t skipped_frames = 0;     // statistics
  bool resync = false;             // more than 725 ms late: resynchronise at the next advance
  bool frame_skipped = false;      // a frame was left unshown
};

constexpr uint8_t kCopyUndecided = 0;
constexpr uint8_t kCopyShow = 1;
constexpr uint8_t kCopySkipped = 2;
constexpr uint32_t kMaxConsecutiveSkips = 4;
constexpr int32_t kResyncLateness = 725;

struct SkipAnswer {
  bool skip = false;      // the frame is late enough to leave out
  bool reanchor = false;  // no sound tracks: set the timing base to now
};

// The skip decision for the current frame, given its lateness (clock - ideal
// frame time - timing base time, with the timing base already set). With
// `count_only` the frame is shown anyway and the decision stays open.
SkipAnswer should_skip_decision(SkipState& s, int32_t lateness, uint32_t two_frame_time,
                                bool frame_rate_nonzero, bool has_sound_tracks, bool count_only);

// What the copy knows about the handle when it decides.
struct CopyTiming {
  bool plays_sound = false;  // at least one played track
  bool frame_rate_nonzero = false;
  bool paused = false;
  bool sound_playing = false;
  bool no_skip = false;     // COPY_NO_SKIP in the copy flags or the working flags
  bool last_frame = false;  // the current frame is the file's last
};

struct CopyDecision {
  bool convert = false;  // go on and convert the frame
  bool late = false;     // the copy's result: 1
};

// Whether the copy consults the lateness at all; only then does the core set
// the timing base (when clear) and compute the lateness to pass below.
bool copy_needs_lateness(const SkipState& s, const CopyTiming& t);

// The copy's decision for the current frame: a frame already skipped returns
// late without converting; otherwise, when the lateness is consulted, a late
// frame is skipped (at most four in a row) unless the copy may not skip, in
// which case it is converted and reported late. Clears the frame-skipped mark
// whenever the frame is converted.
CopyDecision decide_copy(SkipState& s, const CopyTiming& t, int32_t lateness,
                         uint32_t two_frame_time);

}  // namespace lumo
