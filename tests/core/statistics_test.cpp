// Playback statistics on a clock the test moves by hand.
#include <gtest/gtest.h>

#include "core/statistics.h"
#include "fakes.h"

namespace lumo::test {
namespace {

constexpr uint32_t kVideoBytes = 32;

class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    use_fake_clock(1000);
  }
  void TearDown() override {
    if (h) lumo_close(h);
    use_real_clock();
  }
  void open(uint32_t rate, uint32_t frames = 60) {
    ContainerLayout l;
    l.width = 32;
    l.height = 32;
    l.frame_rate = rate;
    std::vector<FrameRecord> f;
    for (uint32_t i = 0; i < frames; ++i)
      f.push_back(video_frame(static_cast<uint8_t>(i + 1), i == 0, kVideoBytes));
    image = make_file(l, f);
    h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
    ASSERT_NE(h, nullptr);
  }
  // Decodes the current frame at `at` and moves on.
  void play_at(uint32_t at) {
    g_now = at;
    lumo_decode_frame(h);
    lumo_advance_frame(h);
  }
  RealtimeStats realtime() {
    RealtimeStats r{};
    lumo_get_realtime(h, &r);
    return r;
  }
  PlaybackSummary summary() {
    PlaybackSummary s{};
    lumo_get_summary(h, &s);
    return s;
  }

  std::vector<uint8_t> image;
  HLUMO h = nullptr;
};

TEST_F(StatisticsTest, SpanGrowsToTheRingAndNeverReadsZero) {
  open(25);
  play_at(1000);
  RealtimeStats r = realtime();
  EXPECT_EQ(r.frame_num, 1u);
  EXPECT_EQ(r.span_frames, 1u);
  EXPECT_EQ(r.span_ms, 40u);  // the first frame counts as one frame duration
  EXPECT_EQ(r.data_rate,
            (kVideoBytes - 1) * 25);  // index entries as stored: frame 1's key bit counts

  play_at(1000);  // a second frame at the same moment
  EXPECT_EQ(realtime().span_ms, 1u);

  for (uint32_t k = 3; k <= 40; ++k) play_at(1000 + (k - 2) * 40);
  r = realtime();
  EXPECT_EQ(r.frame_num, 40u);
  EXPECT_EQ(r.span_frames, 24u);  // the ring holds 25 entries
  EXPECT_EQ(r.span_ms, 24u * 40);
  EXPECT_EQ(r.data_rate, kVideoBytes * 25);
  EXPECT_EQ(r.frame_rate, 25u);
}

TEST_F(StatisticsTest, DataRateCoversTheLastFrame) {
  open(25, 30);
  for (uint32_t k = 1; k <= 30; ++k) {
    g_now = 1000 + k * 40;
    lumo_decode_frame(h);
    const RealtimeStats r = realtime();
    ASSERT_EQ(r.frame_num, k);
    // The index holds one entry more than there are frames: the last frame's
    // bytes end at that entry.
    if (k > 1) {
      EXPECT_EQ(r.data_rate, kVideoBytes * 25) << "frame " << k;
    }
    if (k < 30) lumo_advance_frame(h);
  }
}

TEST_F(StatisticsTest, OneEntryRingStillReportsASpan) {
  open(1, 5);
  play_at(1000);
  play_at(2000);
  const RealtimeStats r = realtime();
  EXPECT_EQ(r.span_frames, 1u);
  EXPECT_EQ(r.span_ms, 1u);
}

TEST_F(StatisticsTest, SlowestFramesAndNoEntryAcrossAPause) {
  open(25);
  const uint32_t ends[] = {1000, 1040, 1080, 1120, 1320, 1360, 1400, 1520, 1560};
  for (uint32_t t : ends) play_at(t);
  // Frame 5 ended 200 ms after frame 4, frame 8 120 ms after frame 7: each
  // interval is credited to the frame that ended before it.
  PlaybackSummary s = summary();
  EXPECT_EQ(s.slowest_ms, 200u);
  EXPECT_EQ(s.slowest_frame, 4u);
  EXPECT_EQ(s.second_slowest_ms, 120u);
  EXPECT_EQ(s.second_slowest_frame, 7u);

  lumo_pause(h, 1);
  g_now = 9000;
  lumo_pause(h, 0);
  play_at(9010);
  play_at(9050);
  s = summary();
  EXPECT_EQ(s.slowest_ms, 200u);
  EXPECT_EQ(s.second_slowest_ms, 120u);
  EXPECT_EQ(s.frames_played, 11u);
  EXPECT_EQ(s.total_time_ms, 9050u - 1000);
  EXPECT_EQ(s.frame_count, 60u);
  EXPECT_EQ(s.file_frame_rate, 25u);
  // The header's size counts the file less 8 bytes: 60 frames of 32 bytes give 1912.
  EXPECT_EQ(s.average_frame_size, 1912u / 60);
  EXPECT_EQ(s.average_data_rate, 1912u * 25 / 60);
  EXPECT_EQ(s.skipped_frames, 0u);
  EXPECT_GT(s.total_memory, 0u);
}

TEST_F(StatisticsTest, BlitTimeRunsFromTheCopyToTheNextCallThatEndsIt) {
  open(25);
  play_at(1000);
  g_now = 1005;
  start_blit_timing(state(h), g_now);  // the frame end left timing waiting
  g_now = 1012;
  EXPECT_EQ(summary().blit_ms, 7u);
  start_blit_timing(state(h), g_now);  // no frame ended since: not timed
  g_now = 1100;
  EXPECT_EQ(summary().blit_ms, 7u);
  EXPECT_EQ(realtime().blit_ms, 0u);  // the ring entry is taken at frame ends
  play_at(1100);
  EXPECT_EQ(realtime().blit_ms, 7u);
}

TEST(DeviceSpeed, WholeSecondsAndShortTimes) {
  struct Case {
    uint32_t bytes, ms, speed;
  };
  for (const Case c :
       {Case{1000, 0, 1000000}, Case{1000, 1, 500000}, Case{1000, 999, 1000},
        Case{5000, 1000, 5000}, Case{5000, 2500, 2000}, Case{0xFFFFFFFFu, 0, 0xFFFFFFFFu}}) {
    EXPECT_EQ(device_speed(c.bytes, c.ms), c.speed) << c.bytes << " bytes in " << c.ms << " ms";
  }
}

TEST(Statistics, NullHandleOrRecordIsIgnored) {
  RealtimeStats r{};
  PlaybackSummary s{};
  lumo_get_realtime(nullptr, &r);
  lumo_get_summary(nullptr, &s);
  EXPECT_EQ(r.span_ms, 0u);
}

}  // namespace
}  // namespace lumo::test
