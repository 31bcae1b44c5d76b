/*
 * Formats the exit summary of a playback as a block of text. Rates, speeds and percentages are
 * computed as integers scaled by ten and printed with one truncated decimal, every zero divisor
 * counting as 1. Durations become whole units in words. The finished text is printed into one
 * fixed buffer.
 */
#include "player/summary_text.h"

#include <cstdio>

namespace lumo::player {
namespace {

// "%i.%01i" of a value that is ten times the number (the decimal truncated).
std::string tenths(int64_t value) {
  char text[48];
  std::snprintf(text, sizeof text, "%i.%01i", static_cast<int>(value / 10),
                static_cast<int>(value % 10));
  return text;
}

// Appends after_one to the unit when n is 1 and after_more otherwise, so a trailing space in both
// separates a following count.
std::string count_of(uint32_t n, const char* unit, const char* after_one, const char* after_more) {
  char text[64];
  std::snprintf(text, sizeof text, "%u%s%s", n, unit, n == 1 ? after_one : after_more);
  return text;
}

}  // namespace

// Whole units only, truncated: 1999 ms is "1 second", and 75000 ms takes the minutes branch as 1
// minute plus 75 % 60 = 15 seconds.
std::string duration_text(uint32_t ms) {
  if (ms < 1000) return count_of(ms, " millisecond", "", "s");
  if (ms < 60000) return count_of(ms / 1000, " second", "", "s");
  if (ms < 3600000) {
    return count_of(ms / 60000, " minute", " ", "s ") +
           count_of(ms / 1000 % 60, " second", "", "s");
  }
  return count_of(ms / 3600000, " hour", " ", "s ") + count_of(ms / 60000 % 60, " minute", "", "s");
}

std::string summary_text(const PlaybackSummary& s, const SummaryDisplay& display) {
  // Zero divisors (a summary of nothing timed) count as 1.
  const int64_t total = s.total_time_ms ? s.total_time_ms : 1;
  const int64_t file_div = s.file_frame_rate_div ? s.file_frame_rate_div : 1;
  // A rate of 2997/100 gives 299, shown as 29.9.
  const std::string file_rate = tenths(int64_t{s.file_frame_rate} * 10 / file_div);
  const std::string rate_played =
      (s.frame_rate != 0 && s.frame_rate_div != 0)
          ? tenths(int64_t{s.frame_rate} * 10 / s.frame_rate_div) + " frames/sec"
          : std::string("As fast as possible");
  // Frames per second in tenths: 300 frames over 10000 ms gives 300, shown as 30.0.
  const std::string obtained = tenths(int64_t{s.frames_played} * 10000 / total);
  // Share of the total time in tenths of a percent: 2500 of 10000 ms gives 250, shown as 25.0.
  const auto percent = [&](uint32_t ms) { return tenths(int64_t{ms} * 1000 / total); };
  // The slowest frame's duration turned into frames per second: 40 ms gives 10000 / 40 = 250,
  // shown as 25.0.
  const std::string slowest = tenths(10000 / int64_t{s.slowest_ms ? s.slowest_ms : 1});
  std::string second_line;
  // With fewer than two frames played there is no second slowest frame, and the %s below prints an
  // empty line.
  if (s.frames_played >= 2) {
    char line[128];
    const std::string rate = tenths(10000 / int64_t{s.second_slowest_ms ? s.second_slowest_ms : 1});
    std::snprintf(line, sizeof line, "Second slowest frame: %i (%s frames/sec)\n",
                  static_cast<int>(s.second_slowest_frame), rate.c_str());
    second_line = line;
  }
  const std::string total_time = duration_text(s.total_time_ms);
  const std::string open_time = duration_text(s.open_time_ms);
  const auto i = [](uint32_t v) { return static_cast<int>(v); };
  // Text longer than the buffer is cut by snprintf rather than written past its end.
  char text[4096];
  std::snprintf(
      text, sizeof text,
      "Video: %i x %i at %s frames/sec\nTotal frames: %i\n\nTotal frames played: %i\nFrame rate "
      "played: %s\n"
      "Frame rate obtained: %s frames/sec\nSkipped frames: %i\nSkipped blits: %i\nSound skips: "
      "%i\n\n"
      "Percentage spent decompressing video: %s\nPercentage spent decompressing audio: %s\n"
      "Percentage spent blitting: %s\nPercentage spent reading: %s\nPercentage spent reading while "
      "idle: %s\n"
      "Percentage spent reading in background: %s\nSpeed of playback device: %i bytes/sec\n\n"
      "Total playback time: %s\nTotal open time: %s\nSlowest frame: %i (%s frames/sec)\n%s\n"
      "Average data rate: %i\nAverage frame size: %i\nPeak data rate: %i bytes/sec (frame: %i)\n\n"
      "Total memory used: %i\nTotal input memory: %i\nHighest input memory used: %i\n\n"
      "Blitting style: %s\nVideo mode: %i x %i at %i bits\n",
      i(s.width), i(s.height), file_rate.c_str(), i(s.frame_count), i(s.frames_played),
      rate_played.c_str(), obtained.c_str(), i(s.skipped_frames), i(s.skipped_blits),
      i(s.sound_skips), percent(s.video_ms).c_str(), percent(s.audio_ms).c_str(),
      percent(s.blit_ms).c_str(), percent(s.reading_ms).c_str(), percent(s.idle_reading_ms).c_str(),
      percent(s.background_reading_ms).c_str(), i(s.device_speed), total_time.c_str(),
      open_time.c_str(), i(s.slowest_frame), slowest.c_str(), second_line.c_str(),
      i(s.average_data_rate), i(s.average_frame_size), i(s.peak_data_rate), i(s.peak_frame),
      i(s.total_memory), i(s.input_memory), i(s.highest_input_memory), display.style_name.c_str(),
      display.screen_width, display.screen_height, static_cast<int>(display.screen_bits));
  return text;
}

}  // namespace lumo::player
