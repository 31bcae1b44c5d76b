// The copy's lateness decision over a run of frames.
#include <gtest/gtest.h>

#include "convert/copy_lateness.h"

namespace lumo {
namespace {

constexpr uint32_t kTwoFrames = 80;

CopyTiming playing() {
  CopyTiming t;
  t.plays_sound = true;
  t.frame_rate_nonzero = true;
  t.sound_playing = true;
  return t;
}

// The frame advance takes the decision of a frame that was not shown, then
// clears it for the next frame.
void advance(SkipState& s, int32_t lateness) {
  if (s.copy_decision == kCopyUndecided)
    should_skip_decision(s, lateness, kTwoFrames, true, true, false);
  s.copy_decision = kCopyUndecided;
}

TEST(Lateness, FourFramesSkippedThenOneCopiedWhileLate) {
  SkipState s;
  const int32_t late = 500;
  for (int frame = 0; frame < 10; ++frame) {
    const CopyDecision d = decide_copy(s, playing(), late, kTwoFrames);
    const bool shown = frame % 5 == 4;
    EXPECT_EQ(shown, d.convert) << "frame " << frame;
    EXPECT_EQ(!shown, d.late) << "frame " << frame;
    if (!shown) {
      // A second copy of a skipped frame is refused at once.
      const CopyDecision again = decide_copy(s, playing(), late, kTwoFrames);
      EXPECT_FALSE(again.convert);
      EXPECT_TRUE(again.late);
    }
    advance(s, late);
  }
  EXPECT_EQ(8u, s.skipped_frames);
  EXPECT_FALSE(s.resync);
}

TEST(Lateness, NoSkipConvertsEveryFrameAndReportsLateness) {
  CopyTiming t = playing();
  t.no_skip = true;
  SkipState s;
  const int32_t late = 900;
  for (int frame = 0; frame < 10; ++frame) {
    const CopyDecision d = decide_copy(s, t, late, kTwoFrames);
    EXPECT_TRUE(d.convert) << "frame " << frame;
    if (frame == 0) {
      EXPECT_TRUE(d.late);
    }
    advance(s, late);
  }
  EXPECT_TRUE(s.resync);  // more than 725 ms late
  // The last frame is never skipped either.
  CopyTiming last = playing();
  last.last_frame = true;
  SkipState fresh;
  const CopyDecision d = decide_copy(fresh, last, late, kTwoFrames);
  EXPECT_TRUE(d.convert);
  EXPECT_TRUE(d.late);
}

TEST(Lateness, OnTimeOrNotPlayingSoundNeverSkips) {
  struct Case {
    const char* what;
    CopyTiming t;
    int32_t lateness;
  };
  CopyTiming paused = playing();
  paused.paused = true;
  CopyTiming silent = playing();
  silent.sound_playing = false;
  CopyTiming no_tracks = playing();
  no_tracks.plays_sound = false;
  CopyTiming fastest = playing();
  fastest.frame_rate_nonzero = false;
  const Case cases[] = {
      {"on time", playing(), 0},
      {"just within two frames", playing(), static_cast<int32_t>(kTwoFrames)},
      {"early", playing(), -5000},
      {"paused", paused, 5000},
      {"sound not playing", silent, 5000},
      {"no sound tracks", no_tracks, 5000},
      {"as fast as possible", fastest, 5000},
  };
  for (const auto& c : cases) {
    SkipState s;
    s.frame_skipped = true;
    const CopyDecision d = decide_copy(s, c.t, c.lateness, kTwoFrames);
    EXPECT_TRUE(d.convert) << c.what;
    EXPECT_FALSE(d.late) << c.what;
    EXPECT_FALSE(s.frame_skipped) << c.what;
  }
  // Without sound tracks the skip decision re-anchors instead of skipping.
  SkipState s;
  const SkipAnswer a = should_skip_decision(s, 5000, kTwoFrames, true, false, false);
  EXPECT_FALSE(a.skip);
  EXPECT_TRUE(a.reanchor);
  EXPECT_EQ(kCopyShow, s.copy_decision);
}

}  // namespace
}  // namespace lumo
