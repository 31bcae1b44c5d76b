// The looping-buffer output's slot logic on a fake device and clock.
#include <gtest/gtest.h>

#include <memory>

#include "core/handle.h"
#include "fake_devices.h"
#include "sound/block_output.h"
#include "sound/voice_output.h"

namespace lumo::test {
namespace {

TEST(OutputSizes, FollowTheBytesPerSecond) {
  const RingSizes r = ring_sizes(44100, 16, 2);
  EXPECT_EQ(r.buffer, 106496u);
  EXPECT_EQ(r.fragment, 8960u);
  EXPECT_EQ(r.mark70, 74547u);
  const BlockSizes b = block_sizes(44100, 16, 2);
  EXPECT_EQ(b.block, 8832u);
  EXPECT_EQ(b.threshold, 35296u);
  const VoiceSizes v = voice_sizes(48000, 16, 2);
  EXPECT_EQ(v.buffer, 12000u);
  EXPECT_EQ(v.threshold, 96000u);
}

struct RingTrack {
  FakeClock clock;
  LumoHandle file{};
  SoundTrack t{};
  FakeRingDevice* dev = nullptr;

  // `seconds` of sound in the file (25 frames per second).
  explicit RingTrack(uint32_t frames = 2500, uint32_t rate = 44100, uint32_t processors = 2) {
    file.frame_rate = 25;
    file.frame_rate_div = 1;
    file.frame_count = frames;
    static RingDeviceFactory factory;
    factory = {make_fake_ring, nullptr, processors};
    EXPECT_EQ(ring_output_open(&t, rate, 16, 2, 0, &file, factory), 1);
    dev = g_ring_device;
  }
  ~RingTrack() { t.driver.close(&t); }

  // Writes what the output allows, as the mixer does; returns the bytes.
  uint32_t feed(uint32_t limit = 0xFFFFFFFFu) {
    uint32_t total = 0;
    while (total < limit && t.driver.ready(&t)) {
      void* region;
      uint32_t bytes;
      if (!t.driver.lock(&t, &region, &bytes)) break;
      bytes = std::min(bytes, limit - total);
      std::memset(region, 0x11, bytes);
      t.driver.unlock(&t, bytes);
      total += bytes;
    }
    return total;
  }
};

TEST(RingOutput, OpensOnWithSilenceAndFullLevels) {
  RingTrack r;
  EXPECT_EQ(r.t.low_water, 8960u);
  EXPECT_EQ(r.t.speed.load(), 65536u);
  EXPECT_EQ(r.t.kind, 0);
  EXPECT_EQ(r.t.driver.set_speakers, nullptr);
  EXPECT_EQ(r.dev->buffer[0], 0);
  EXPECT_EQ(r.dev->pan, 0);
  EXPECT_EQ(r.dev->volume, 0);
  EXPECT_EQ(r.dev->rate, 44100u);
}

TEST(RingOutput, StartsOnceThePrefillIsWritten) {
  for (uint32_t frames : {2500u, 5u}) {
    SCOPED_TRACE(frames);
    RingTrack r(frames);
    // The whole buffer, or the whole file's sound when that is shorter (5 frames = 200 ms).
    const uint32_t prefill = frames == 5 ? 35280u : 106496u;
    EXPECT_EQ(ring_output_view(&r.t).prefill, prefill);
    r.feed(prefill - 4);
    EXPECT_EQ(r.dev->plays, 0);
    EXPECT_FALSE(ring_output_view(&r.t).started);
    r.feed(4);
    EXPECT_EQ(r.dev->plays, 1);
    EXPECT_TRUE(ring_output_view(&r.t).started);
    EXPECT_EQ(ring_output_view(&r.t).write_offset, prefill % 106496u);
  }
}

TEST(RingOutput, AllowsTheSpaceUpToThePlayCursorLessTheGap) {
  RingTrack r;
  r.feed();                              // full: offset back at 0, play cursor at 0
  EXPECT_EQ(r.t.driver.ready(&r.t), 0);  // nothing free, and the readings are within 12 ms
  r.dev->consume(20000);
  r.clock.advance(13);
  ASSERT_EQ(r.t.driver.ready(&r.t), 1);
  EXPECT_EQ(ring_output_view(&r.t).allowance, (20000u - 1024u) & ~3u);
  EXPECT_EQ(r.t.underrun.load(), 0u);
  // Less than a fragment free with the allowance used up: wait.
  r.feed();
  r.dev->consume(5000);
  r.clock.advance(13);
  EXPECT_EQ(r.t.driver.ready(&r.t), 0);
}

TEST(RingOutput, DeviceOvertakingOurDataIsAnUnderrun) {
  RingTrack r;
  r.feed();
  // Our offset (0) lies between the play cursor and the write cursor.
  r.dev->consume(106496 - 1000);
  ASSERT_EQ(r.dev->write, 3096u);
  r.clock.advance(13);
  EXPECT_EQ(r.t.driver.ready(&r.t), 1);
  EXPECT_EQ(r.t.underrun.load(), 1u);
  // Silence from the write cursor on, two fragments at a time, until the
  // free space is below 70 % of the buffer again.
  const uint32_t off = ring_output_view(&r.t).write_offset;
  EXPECT_EQ(off, 3096u + 4 * 8960u);
  EXPECT_EQ(r.dev->buffer[3095], 0x11);
  EXPECT_EQ(r.dev->buffer[3096], 0);
  EXPECT_EQ(r.dev->buffer[off - 1], 0);
  EXPECT_EQ(r.dev->buffer[off], 0x11);
  EXPECT_LT(ring_output_view(&r.t).allowance, 74547u);
}

TEST(RingOutput, PlaybackNearlyCaughtUpIsAnUnderrun) {
  RingTrack r;
  r.feed();
  r.dev->consume(80000);  // 75 % of the buffer free
  r.clock.advance(13);
  ASSERT_EQ(r.t.driver.ready(&r.t), 1);
  EXPECT_EQ(r.t.underrun.load(), 1u);
  EXPECT_EQ(ring_output_view(&r.t).write_offset, 2 * 8960u);
  EXPECT_EQ(ring_output_view(&r.t).allowance, (80000u - 2 * 8960u - 1024u) & ~3u);
}

TEST(RingOutput, TrackUnfedFor420msIsSilencedAndReportsAnUnderrun) {
  RingTrack r;
  r.feed();
  r.dev->consume(1000);
  r.clock.advance(419);
  r.t.driver.ready(&r.t);
  EXPECT_EQ(r.t.underrun.load(), 0u);
  EXPECT_EQ(r.dev->buffer[50000], 0x11);
  r.dev->consume(1000);
  r.clock.advance(420);
  r.t.driver.ready(&r.t);
  EXPECT_EQ(r.t.underrun.load(), 1u);
  EXPECT_EQ(r.dev->buffer[50000], 0);  // stale data is gone
}

TEST(RingOutput, InconsistentCursorReadingIsIgnored) {
  RingTrack r;
  r.feed();
  r.dev->play_at = 60000;  // the play cursor jumped far more than the write cursor
  r.dev->write = 4096;
  r.clock.advance(13);
  EXPECT_EQ(r.t.driver.ready(&r.t), 0);
  EXPECT_EQ(r.t.underrun.load(), 0u);
}

TEST(RingOutput, OffRewindsAndOnPrefillsAgain) {
  RingTrack r;
  r.feed();
  EXPECT_EQ(r.t.driver.set_on(&r.t, 0), 0);
  EXPECT_FALSE(r.dev->is_playing);
  EXPECT_EQ(r.t.driver.ready(&r.t), 0);
  EXPECT_EQ(r.dev->buffer[100], 0);
  EXPECT_EQ(r.t.driver.set_on(&r.t, 1), 1);
  const RingOutputView v = ring_output_view(&r.t);
  EXPECT_FALSE(v.started);
  EXPECT_EQ(v.write_offset, 0u);
  EXPECT_EQ(v.allowance, v.prefill);
}

TEST(RingOutput, PauseStopsAndResumeRestarts) {
  RingTrack r;
  r.feed();
  EXPECT_EQ(r.t.driver.pause(&r.t, 1), 1);
  EXPECT_FALSE(r.dev->is_playing);
  EXPECT_EQ(r.t.driver.ready(&r.t), 0);
  EXPECT_EQ(r.t.driver.pause(&r.t, 0), 0);
  EXPECT_TRUE(r.dev->is_playing);
}

// The device consumes `ratio` times the nominal rate for `ms`; the mixer keeps up.
void run(RingTrack& r, uint32_t rate, double ratio, uint32_t ms) {
  const double per_ms = rate * 4.0 * ratio / 1000.0;
  double carry = 0;
  for (uint32_t t = 0; t < ms; t += 10) {
    r.clock.advance(10);
    carry += per_ms * 10;
    const uint32_t bytes = static_cast<uint32_t>(carry) & ~3u;
    carry -= bytes;
    r.dev->consume(bytes);
    r.feed();
  }
}

TEST(RingOutput, SpeedFollowsTheMeasuredRateOnlyForOddRates) {
  {
    RingTrack r(25000, 22050, 2);
    ASSERT_TRUE(ring_output_view(&r.t).measuring);
    r.feed();
    run(r, 22050, 1.02, 4700);
    EXPECT_EQ(r.t.speed.load(), 65536u);  // not before 4800 ms of playback
    run(r, 22050, 1.02, 20000);
    // Nominal / measured: the device runs 2 % fast, so the picture must too.
    EXPECT_NEAR(r.t.speed.load(), 65536 / 1.02, 150);
    EXPECT_EQ(r.t.underrun.load(), 0u);
  }
  {
    RingTrack r(25000, 22050, 1);  // one processor: no measuring
    EXPECT_FALSE(ring_output_view(&r.t).measuring);
  }
  {
    RingTrack r(25000, 44100, 2);
    EXPECT_FALSE(ring_output_view(&r.t).measuring);
    r.feed();
    run(r, 44100, 1.02, 8000);
    EXPECT_EQ(r.t.speed.load(), 65536u);
  }
}

}  // namespace
}  // namespace lumo::test
