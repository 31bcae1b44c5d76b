// The player's desktop controls that need no window: volume steps and what
// each sound output is told, the slider's time texts, and the frame a jump
// of a few seconds lands on.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "player/media_time.h"
#include "player/volume.h"

namespace lumo::player {
namespace {

TEST(Volume, StepsStayWithinTheRangeAndEndAMute) {
  const struct {
    Volume from;
    int32_t steps;
    Volume to;
  } cases[] = {
      {{100, false}, -1, {95, false}}, {{100, false}, 1, {100, false}},
      {{5, false}, -1, {0, false}},    {{0, false}, -3, {0, false}},
      {{50, true}, 1, {55, false}},    {{50, false}, -1000000000, {0, false}},
      {{98, false}, 1, {100, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.percent) + " " + std::to_string(c.steps));
    EXPECT_EQ(volume_stepped(c.from, c.steps), c.to);
  }
}

TEST(Volume, EachOutputGetsItsOwnScale) {
  const struct {
    Volume v;
    int32_t output;
    int32_t level;
  } cases[] = {
      {{100, false}, 0, 32767}, {{100, false}, 1, 65535}, {{100, false}, 2, 32767},
      {{50, false}, 0, 16383},  {{50, false}, 1, 32767},  {{0, false}, 1, 0},
      {{100, true}, 0, 0},      {{100, true}, 1, 0},      {{100, false}, 7, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.v.percent) + " on " + std::to_string(c.output));
    EXPECT_EQ(output_level(c.v, c.output), c.level);
  }
}

TEST(Volume, RememberedValuesReadBack) {
  for (const Volume v : {Volume{0, false}, Volume{35, true}, Volume{100, false}}) {
    EXPECT_EQ(volume_from_settings(volume_level_setting(v), volume_muted_setting(v)), v);
  }
  // Nothing stored, or nonsense: the full level, not muted.
  const struct {
    std::optional<std::string> level, muted;
  } bad[] = {{std::nullopt, std::nullopt}, {"", ""}, {"101", "yes"}, {"-5", "0"}, {"50%", "2"}};
  for (const auto& b : bad) EXPECT_EQ(volume_from_settings(b.level, b.muted), Volume{});
  EXPECT_EQ(volume_text({80, false}), "Volume: 80%");
  EXPECT_EQ(volume_text({0, true}), "Volume: 0% (muted)");
}

TEST(MediaTime, ClockAndPositionTexts) {
  const struct {
    uint64_t ms;
    const char* text;
  } clocks[] = {{0, "00:00"},       {999, "00:00"},     {61000, "01:01"},
                {3599999, "59:59"}, {3600000, "60:00"}, {6000000 * 2, "200:00"}};
  for (const auto& c : clocks) EXPECT_EQ(clock_text(c.ms), c.text) << c.ms;

  const struct {
    uint32_t shown, count, rate, div;
    const char* text;
  } positions[] = {
      {1, 250, 25, 1, "00:00 / 00:10"},
      {26, 250, 25, 1, "00:01 / 00:10"},
      {250, 250, 25, 1, "00:09 / 00:10"},
      {1800, 1800, 30000, 1001, "01:00 / 01:00"},  // 1799 frames of 1001/30000 s: 60.03 s
      {3, 100, 0, 0, ""},                          // as fast as possible: no times
  };
  for (const auto& p : positions) {
    EXPECT_EQ(position_text(p.shown, p.count, p.rate, p.div), p.text) << p.shown;
  }
}

TEST(MediaTime, FramesInAJump) {
  EXPECT_EQ(frames_in_ms(5000, 25, 1), 125);
  EXPECT_EQ(frames_in_ms(-5000, 25, 1), -125);
  EXPECT_EQ(frames_in_ms(5000, 30000, 1001), 150);  // 149.85 rounded
  EXPECT_EQ(frames_in_ms(5000, 2997, 100), 150);
  EXPECT_EQ(frames_in_ms(5000, 0, 0), 0);
}

// Key frames every 25 frames (1, 26, 51, ...) of 200.
uint32_t every_25(uint32_t n) { return (n - 1) / 25 * 25 + 1; }
uint32_t only_first(uint32_t) { return 1; }

TEST(MediaTime, JumpLandsOnAKeyFrame) {
  const struct {
    uint32_t shown;
    int64_t delta;
    uint32_t (*keys)(uint32_t);
    uint32_t target;
  } cases[] = {
      {10, 125, every_25, 126},   // forward past key frames: the last one before the aim
      {130, -125, every_25, 1},   // back: the key frame at or before the aim
      {140, -125, every_25, 1},   // aim 15
      {160, -125, every_25, 26},  // aim 35
      {190, 125, every_25, 200},  // past the end: the last frame (its key frame 176 is behind)
      {30, 10, every_25, 40},     // no key frame between: the aim itself
      {10, 125, only_first, 135}, {10, -125, only_first, 1},
      {1, -125, every_25, 1},     {200, 125, every_25, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shown) + " " + std::to_string(c.delta));
    EXPECT_EQ(jump_target(c.shown, 200, c.delta, c.keys), c.target);
  }
}

}  // namespace
}  // namespace lumo::player
