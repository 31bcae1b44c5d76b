// The statistics line and the playback summary texts.
#include <gtest/gtest.h>

#include "player/statistics_line.h"
#include "player/summary_text.h"

namespace lumo::player {
namespace {

// The expected figures are whole percentages cut down, not rounded: video is 500 of 1001 ms,
// 49.95, shown as 49; blit is 10 of 1001, shown as 0; Read matches reading plus idle reading, 301
// of 1001 ms, giving 30; Back is 1001 of 1001, giving 100.
TEST(StatisticsLine, EveryFigure) {
  RealtimeStats s{};
  s.span_frames = 25;
  s.span_ms = 1001;  // 249.7: 24.9 frames per second
  s.read_buffer_size = 999;
  s.read_buffer_used = 499;  // (500 * 1000 / 1000 + 5) / 10 = 50
  s.video_ms = 500;
  s.audio_ms = 100;
  s.blit_ms = 10;
  s.reading_ms = 200;
  s.idle_reading_ms = 101;
  s.background_reading_ms = 1001;
  s.data_rate = 123456;
  EXPECT_EQ(statistics_line(s, 42),
            "Fr: 42, FPS: 24.9, Buf: 50%, Vid: 49%, Aud: 9%, Blit: 0%, Read: 30%, Back: 100%, "
            "Rate: 123456");
  // Before a span has been timed nothing divides by zero.
  EXPECT_EQ(statistics_line(RealtimeStats{}, 1),
            "Fr: 1, FPS: 0.0, Buf: 100%, Vid: 0%, Aud: 0%, Blit: 0%, Read: 0%, Back: 0%, Rate: 0");
}

// Counts are cut down, not rounded (59999 ms is 59 seconds), and a count of one takes the
// singular. From an hour up only hours and minutes appear, with zero minutes still written.
TEST(SummaryText, Durations) {
  struct Case {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "0 milliseconds"},          {1, "1 millisecond"},
      {999, "999 milliseconds"},      {1000, "1 second"},
      {59999, "59 seconds"},          {61000, "1 minute 1 second"},
      {75000, "1 minute 15 seconds"}, {3599999, "59 minutes 59 seconds"},
      {3600000, "1 hour 0 minutes"},  {7260000, "2 hours 1 minute"},
  };
  for (const Case& c : cases) EXPECT_EQ(duration_text(c.ms), c.text) << c.ms;
}

// Average time per frame obtained is 75000 ms over 299 frames, 3.98, shown as 3.9. The file rate
// 2997 / 100 is 29.97, shown as 29.9, so every tenth is cut down too.
PlaybackSummary sample() {
  PlaybackSummary s{};
  s.width = 640;
  s.height = 480;
  s.file_frame_rate = 2997;
  s.file_frame_rate_div = 100;
  s.frame_rate = 2997;
  s.frame_rate_div = 100;
  s.frame_count = 300;
  s.frames_played = 299;
  s.total_time_ms = 75000;
  s.open_time_ms = 12;
  s.skipped_blits = 3;
  s.sound_skips = 1;
  s.video_ms = 30000;  // 40.0 %
  s.audio_ms = 7501;   // 10.0 %
  s.blit_ms = 75;      // 0.1 %
  s.reading_ms = 1;
  s.idle_reading_ms = 750;
  // 74999 of 75000 ms is 99.998 percent, which the expected text shows as 99.9, not 100.0.
  s.background_reading_ms = 74999;
  s.device_speed = 5000000;
  // 40 ms for the slowest frame becomes 1000 / 40 = 25.0 frames/sec in the text.
  s.slowest_ms = 40;
  s.slowest_frame = 7;
  s.second_slowest_ms = 0;  // counts as 1 ms
  s.second_slowest_frame = 9;
  s.average_data_rate = 100000;
  s.average_frame_size = 3336;
  s.peak_data_rate = 200000;
  s.peak_frame = 1;
  s.total_memory = 1234567;
  s.input_memory = 65536;
  s.highest_input_memory = 60000;
  return s;
}

TEST(SummaryText, WholeText) {
  // The display's name and mode go into the last two lines of the text.
  const SummaryDisplay display{"DIB Section", 1920, 1080, 32};
  EXPECT_EQ(
      summary_text(sample(), display),
      "Video: 640 x 480 at 29.9 frames/sec\nTotal frames: 300\n\nTotal frames played: 299\n"
      "Frame rate played: 29.9 frames/sec\nFrame rate obtained: 3.9 frames/sec\nSkipped frames: 0\n"
      "Skipped blits: 3\nSound skips: 1\n\nPercentage spent decompressing video: 40.0\n"
      "Percentage spent decompressing audio: 10.0\nPercentage spent blitting: 0.1\n"
      "Percentage spent reading: 0.0\nPercentage spent reading while idle: 1.0\n"
      "Percentage spent reading in background: 99.9\nSpeed of playback device: 5000000 "
      "bytes/sec\n\n"
      "Total playback time: 1 minute 15 seconds\nTotal open time: 12 milliseconds\n"
      "Slowest frame: 7 (25.0 frames/sec)\nSecond slowest frame: 9 (1000.0 frames/sec)\n\n"
      "Average data rate: 100000\nAverage frame size: 3336\nPeak data rate: 200000 bytes/sec "
      "(frame: 1)\n\n"
      "Total memory used: 1234567\nTotal input memory: 65536\nHighest input memory used: 60000\n\n"
      "Blitting style: DIB Section\nVideo mode: 1920 x 1080 at 32 bits\n");
}

TEST(SummaryText, FastPlayAndASingleFrame) {
  PlaybackSummary s = sample();
  // A zero frame rate and divisor select the "As fast as possible" wording instead of a number.
  s.frame_rate = 0;
  s.frame_rate_div = 0;
  // With one frame played, the second slowest line is left out, so the slowest line runs straight
  // into the blank line before the data rates.
  s.frames_played = 1;
  // A default display is enough here, since only the lines above the display's lines are checked.
  const std::string text = summary_text(s, {});
  EXPECT_NE(text.find("Frame rate played: As fast as possible\n"), std::string::npos);
  EXPECT_EQ(text.find("Second slowest"), std::string::npos);
  EXPECT_NE(text.find("(25.0 frames/sec)\n\nAverage data rate"), std::string::npos);
}

// With no time at all the two played frames come out at 2000.0 frames/sec, as if one millisecond
// had passed, and a zero divisor gives 0.0 for the file rate.
TEST(SummaryText, NothingTimedDividesByNothing) {
  PlaybackSummary s{};
  s.frames_played = 2;
  const std::string text = summary_text(s, {});
  EXPECT_NE(text.find("Frame rate obtained: 2000.0 frames/sec\n"), std::string::npos);
  EXPECT_NE(text.find("Video: 0 x 0 at 0.0 frames/sec\n"), std::string::npos);
}

}  // namespace
}  // namespace lumo::player
