// Frame timing against a clock the test moves by hand.
#include <gtest/gtest.h>

#include "fakes.h"

namespace lumo::test {
namespace {

class TimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    install_fake_output();
    use_fake_clock(1000);
  }
  void TearDown() override {
    if (h) lumo_close(h);
    use_real_clock();
    uninstall_output();
  }
  // 25 frames per second: 40 ms a frame, two-frame time 80 ms.
  void open(bool with_sound, int frame_count = 20, uint32_t flags = 0, LumoOpenRecord rec = {}) {
    ContainerLayout l;
    l.width = 32;
    l.height = 32;
    std::vector<FrameRecord> f;
    for (int i = 0; i < frame_count; ++i) {
      FrameRecord r = video_frame(static_cast<uint8_t>(i + 1), i == 0);
      if (with_sound) r.packets = {sound_packet(16, 4)};
      f.push_back(r);
    }
    if (with_sound) l.tracks = {track(0)};
    image = make_file(l, f);
    h = lumo_open_with_record(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY | flags,
                              &rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->played_track_count, with_sound ? 1u : 0u);
  }

  std::vector<uint8_t> image;
  HLUMO h = nullptr;
};

TEST_F(TimingTest, NextFrameIsDueOneFrameAfterTheLast) {
  open(false);
  EXPECT_EQ(lumo_frame_due(h), 0u);  // nothing decoded yet
  lumo_decode_frame(h);              // at 1000: the timing base
  EXPECT_NE(lumo_frame_due(h), 0u);
  g_now = 1039;
  EXPECT_NE(lumo_frame_due(h), 0u);
  g_now = 1040;
  EXPECT_EQ(lumo_frame_due(h), 0u);
  lumo_advance_frame(h);
  lumo_decode_frame(h);
  g_now = 1079;
  EXPECT_NE(lumo_frame_due(h), 0u);
  g_now = 1080;
  EXPECT_EQ(lumo_frame_due(h), 0u);
}

// Frame 1's sound waits until the picture is up; the frame clock and the
// playback time start with it, not with the decode during the open.
TEST_F(TimingTest, PlaybackTimeStartsWhenTheFirstPictureIsUp) {
  open(true);
  lumo_decode_frame(h);  // at 1000
  EXPECT_NE(lumo_frame_due(h), 0u);
  g_now = 1300;  // the window took its time: frame 1 is up now
  lumo_advance_frame(h);
  lumo_decode_frame(h);
  EXPECT_NE(lumo_frame_due(h), 0u);  // sound and clock start here
  g_now = 1339;
  EXPECT_NE(lumo_frame_due(h), 0u);
  g_now = 1340;
  EXPECT_EQ(lumo_frame_due(h), 0u);
  PlaybackSummary s{};
  lumo_get_summary(h, &s);
  EXPECT_EQ(s.total_time_ms, 40u);
}

TEST_F(TimingTest, RateZeroNeverWaits) {
  LumoOpenRecord rec{};
  rec.rate_override = 0;
  rec.rate_override_div = 0;
  open(false, 20, LUMO_OPEN_RATE_OVERRIDE, rec);
  lumo_decode_frame(h);
  EXPECT_EQ(lumo_frame_due(h), 0u);
  EXPECT_EQ(lumo_should_skip(h, 0), 0u);
}

TEST_F(TimingTest, WithoutSoundLatePlaybackReanchorsInsteadOfSkipping) {
  open(false);
  lumo_decode_frame(h);
  g_now = 1000 + 40 + 161;           // more than four frame durations late
  EXPECT_EQ(lumo_frame_due(h), 0u);  // due now, and the timing base is dropped...
  EXPECT_NE(lumo_frame_due(h), 0u);  // ...so the next frame is a frame duration away again
  g_now += 40;
  EXPECT_EQ(lumo_frame_due(h), 0u);

  g_now += 1000;
  EXPECT_EQ(lumo_should_skip(h, 0), 0u);  // never skipped: the base moves instead
  EXPECT_EQ(state(h)->timing.skipped_count, 0u);
  EXPECT_NE(lumo_frame_due(h), 0u);
}

TEST_F(TimingTest, WithSoundALongStallSkipsAtMostFourInARow) {
  open(true);
  lumo_decode_frame(h);
  g_now = 1000 + 40 + 500;  // late, but not enough to restart the sound
  std::vector<uint32_t> skips;
  for (int i = 0; i < 10; ++i) {
    skips.push_back(lumo_should_skip(h, 0));
    lumo_advance_frame(h);
  }
  EXPECT_EQ(skips, (std::vector<uint32_t>{1, 1, 1, 1, 0, 1, 1, 1, 1, 0}));
  EXPECT_EQ(state(h)->timing.skipped_count, 8u);
  EXPECT_EQ(state(h)->timing.sound_resync_count, 0u);
}

TEST_F(TimingTest, CountOnlyLeavesTheDecisionToTheAdvance) {
  open(true);
  lumo_decode_frame(h);
  g_now = 1000 + 40 + 500;
  EXPECT_EQ(lumo_should_skip(h, 1), 1u);
  EXPECT_EQ(state(h)->timing.skipped_count, 0u);
  lumo_advance_frame(h);  // the frame was not shown: the advance decides and counts it
  EXPECT_EQ(state(h)->timing.skipped_count, 1u);
}

TEST_F(TimingTest, MoreThan725MsLateRestartsTheSoundAtTheNextAdvance) {
  open(true);
  lumo_decode_frame(h);
  fake_output().set_on_calls.clear();
  g_now = 1000 + 40 + 800;
  EXPECT_EQ(lumo_should_skip(h, 0), 1u);
  lumo_advance_frame(h);
  EXPECT_EQ(state(h)->timing.sound_resync_count, 1u);
  EXPECT_EQ(fake_output().set_on_calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(lumo_should_skip(h, 0), 0u);  // timing starts afresh
}

// An underrun reported before a restart belongs to the sound the restart threw
// away: the next advance must not restart (and drop sound) once more.
TEST_F(TimingTest, AnUnderrunBeforeARestartIsNotCountedAgain) {
  open(true, 200);
  for (int i = 0; i < 3; ++i) {
    lumo_decode_frame(h);
    lumo_advance_frame(h);
  }
  lumo_decode_frame(h);
  ASSERT_GT(h->frame_num, 1u);
  state(h)->sound.tracks[0].underrun.store(1);
  g_now += 1000;  // late enough to restart
  EXPECT_EQ(lumo_should_skip(h, 0), 1u);
  lumo_advance_frame(h);
  EXPECT_EQ(state(h)->timing.sound_resync_count, 1u);
  lumo_decode_frame(h);
  EXPECT_EQ(lumo_should_skip(h, 0), 0u);
  lumo_advance_frame(h);
  EXPECT_EQ(state(h)->timing.sound_resync_count, 1u);
}

TEST_F(TimingTest, PauseKeepsTheLateness) {
  open(false);
  lumo_decode_frame(h);
  g_now = 1020;  // 20 ms before the next frame
  EXPECT_EQ(lumo_pause(h, 1), 1u);
  g_now = 90000;
  EXPECT_NE(lumo_frame_due(h), 0u);
  EXPECT_EQ(lumo_pause(h, 0), 0u);
  g_now = 90019;
  EXPECT_NE(lumo_frame_due(h), 0u);
  g_now = 90020;
  EXPECT_EQ(lumo_frame_due(h), 0u);
}

TEST_F(TimingTest, PausingReachesTheOutputs) {
  open(true);
  lumo_pause(h, 1);
  lumo_pause(h, 0);
  EXPECT_EQ(fake_output().pause_calls, (std::vector<int>{1, 0}));
}

TEST_F(TimingTest, LoopingForFiveMinutesRestartsSoundOnceAtFrameOne) {
  open(true, 2);     // frame 1 selected at 1000
  lumo_pause(h, 1);  // keep the late-frame rules out of the way
  auto loop_to_frame_one = [&](uint32_t now) {
    g_now = now;
    lumo_advance_frame(h);
    lumo_advance_frame(h);
    ASSERT_EQ(h->frame_num, 1u);
  };
  loop_to_frame_one(1000 + 300000);
  EXPECT_EQ(state(h)->timing.loop_resync_mark, 0u);
  loop_to_frame_one(1000 + 300001);
  EXPECT_EQ(state(h)->timing.loop_resync_mark, 1u);
  fake_output().set_on_calls.clear();
  lumo_decode_frame(h);
  EXPECT_EQ(fake_output().set_on_calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(state(h)->timing.loop_resync_mark, 0u);
  loop_to_frame_one(1000 + 300002);
  EXPECT_EQ(state(h)->timing.loop_resync_mark, 0u);  // the next five minutes start now
}

TEST_F(TimingTest, SwitchingSoundOffEmptiesTheRing) {
  open(true);
  lumo_decode_frame(h);
  SoundTrack& t = state(h)->sound.tracks[0];
  t.write_pos.store(t.ring_start + 512);
  EXPECT_EQ(lumo_set_sound_on(h, 0), 1u);
  EXPECT_EQ(t.write_pos.load(), t.ring_start);
  EXPECT_EQ(t.read_pos.load(), t.ring_start);
  EXPECT_EQ(lumo_set_sound_on(h, 0), 0u);  // already off: nothing changes
  EXPECT_EQ(state(h)->sound.sound_playing, 0u);
  EXPECT_EQ(lumo_set_sound_on(h, 1), 1u);
  EXPECT_EQ(state(h)->sound.sound_playing, 1u);
  EXPECT_FALSE(state(h)->timing.base_set);  // timing restarts with the sound
}

}  // namespace
}  // namespace lumo::test
