#include "player/switch_parser.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>

#include "player/command_text.h"

namespace lumo::player {
namespace {

// Values saturate far below the 64-bit limits so that sums never overflow.
constexpr int64_t kNumberLimit = int64_t{1} << 60;
// Fraction parts stay small enough that a cross product fits in 64 bits.
constexpr int64_t kFractionNumeratorLimit = 10'000'000'000;  // 1e10
constexpr int64_t kFractionDenominatorLimit = 100'000'000;   // 1e8

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool char_at(const std::string& t, size_t p, char c) { return p < t.size() && t[p] == c; }
bool digit_at(const std::string& t, size_t p) { return p < t.size() && is_digit(t[p]); }

bool starts_number(const std::string& t, size_t p) {
  return digit_at(t, p) || (char_at(t, p, '-') && digit_at(t, p + 1));
}

bool starts_fraction(const std::string& t, size_t p) {
  if (char_at(t, p, '-')) ++p;
  return digit_at(t, p) || (char_at(t, p, '.') && digit_at(t, p + 1));
}

// A flag is taken where the next character sorts below "0" (or at the end).
bool stands_alone(const std::string& t, size_t p) {
  return p >= t.size() || static_cast<unsigned char>(t[p]) < '0';
}

// One optionally negative decimal integer at a position where starts_number holds.
int64_t read_integer(const std::string& t, size_t& p) {
  const bool negative = char_at(t, p, '-');
  if (negative) ++p;
  int64_t v = 0;
  while (digit_at(t, p)) {
    v = v > kNumberLimit / 10 ? kNumberLimit : std::min(kNumberLimit, v * 10 + (t[p] - '0'));
    ++p;
  }
  return negative ? -v : v;
}

// Integers joined by "+" are added.
int64_t read_sum(const std::string& t, size_t& p) {
  int64_t sum = read_integer(t, p);
  while (char_at(t, p, '+') && starts_number(t, p + 1)) {
    ++p;
    sum = std::clamp(sum + read_integer(t, p), -kNumberLimit, kNumberLimit);
  }
  return sum;
}

struct Ratio {
  int64_t num, den;
};

Ratio reduce(Ratio r) {
  const int64_t g = std::gcd(r.num, r.den);
  if (g > 1) {
    r.num /= g;
    r.den /= g;
  }
  return r;
}

// A decimal number with an optional fractional part: 29.97 is 2997/100.
// Digits past the precision limit are consumed but dropped.
Ratio read_decimal(const std::string& t, size_t& p) {
  const bool negative = char_at(t, p, '-');
  if (negative) ++p;
  Ratio r{0, 1};
  while (digit_at(t, p)) {
    r.num = std::min(kFractionNumeratorLimit, r.num * 10 + (t[p] - '0'));
    ++p;
  }
  if (char_at(t, p, '.')) {
    ++p;
    while (digit_at(t, p)) {
      const int64_t num = r.num * 10 + (t[p] - '0');
      if (r.den < kFractionDenominatorLimit && num <= kFractionNumeratorLimit) {
        r.num = num;
        r.den *= 10;
      }
      ++p;
    }
  }
  if (negative) r.num = -r.num;
  return reduce(r);
}

// "a" or "a;b" meaning a / b, reduced; the sign sits on the numerator and a
// zero denominator becomes 1.
Fraction read_fraction(const std::string& t, size_t& p) {
  Ratio r = read_decimal(t, p);
  if (char_at(t, p, ';') && starts_fraction(t, p + 1)) {
    ++p;
    const Ratio b = read_decimal(t, p);
    r = {r.num * b.den, r.den * b.num};
  }
  if (r.den < 0) {
    r.num = -r.num;
    r.den = -r.den;
  }
  if (r.den == 0) r.den = 1;
  r = reduce(r);
  return {r.num, r.den};
}

// Switch lookups: each removes what it takes from the text.
class Switches {
 public:
  explicit Switches(std::string& text) : t_(text) {}

  std::optional<int64_t> number(char c) {
    const size_t at = find_switch(t_, c, [&](size_t p) { return starts_number(t_, p); });
    if (at == std::string::npos) return std::nullopt;
    size_t p = at + 2;
    const int64_t v = read_sum(t_, p);
    t_.erase(at, p - at);
    return v;
  }

  bool flag(char c) {
    const size_t at = find_switch(t_, c, [&](size_t p) { return stands_alone(t_, p); });
    if (at == std::string::npos) return false;
    t_.erase(at, 2);
    return true;
  }

  // A number, or the switch alone (nullopt inside): the first occurrence that
  // is either. Returns false when absent.
  bool number_or_alone(char c, std::optional<int64_t>& value) {
    const size_t at =
        find_switch(t_, c, [&](size_t p) { return starts_number(t_, p) || stands_alone(t_, p); });
    if (at == std::string::npos) return false;
    size_t p = at + 2;
    value.reset();
    if (starts_number(t_, p)) value = read_sum(t_, p);
    t_.erase(at, p - at);
    return true;
  }

  // With `positive_only` a negative value is not taken: the switch stays in
  // the text, which then shows the help.
  bool fraction(char c, bool may_stand_alone, bool positive_only, std::optional<Fraction>& value) {
    const size_t at = find_switch(t_, c, [&](size_t p) {
      return starts_fraction(t_, p) || (may_stand_alone && stands_alone(t_, p));
    });
    if (at == std::string::npos) return false;
    size_t p = at + 2;
    value.reset();
    if (starts_fraction(t_, p)) value = read_fraction(t_, p);
    if (positive_only && value && value->numerator < 0) {
      value.reset();
      return false;
    }
    t_.erase(at, p - at);
    return true;
  }

  std::optional<std::string> text(char c) {
    const size_t at =
        find_switch(t_, c, [&](size_t p) { return p < t_.size() && !is_blank(t_[p]); });
    if (at == std::string::npos) return std::nullopt;
    const size_t begin = at + 2;
    const size_t end = switch_value_end(t_, begin);
    std::string value;
    if (t_[begin] == '"') {
      const size_t inner_end = (end > begin + 1 && t_[end - 1] == '"') ? end - 1 : end;
      value.assign(t_, begin + 1, inner_end - (begin + 1));
    } else {
      value.assign(t_, begin, end - begin);
    }
    t_.erase(at, end - at);
    return value;
  }

 private:
  std::string& t_;
};

void take_track_list(const std::string& value, PlayerSettings& s) {
  s.track_list.fill(0);
  s.track_count = 0;
  for (size_t p = 0; p < value.size();) {
    if (!is_digit(value[p])) {
      ++p;
      continue;
    }
    int64_t id = 0;
    while (p < value.size() && is_digit(value[p])) {
      id = std::min<int64_t>(std::numeric_limits<int32_t>::max(), id * 10 + (value[p] - '0'));
      ++p;
    }
    if (s.track_count < kMaxTracks)
      s.track_list[static_cast<size_t>(s.track_count++)] = static_cast<int32_t>(id);
  }
  s.open_flags |= kOpenTrackList;
}

void take_display_options(int64_t value, PlayerSettings& s) {
  if (value >= 1000 && value < 2000) {
    s.open_flags |= kOpenAlpha;
    s.copy_flags |= kCopyShowAlpha;
    value -= 1000;
  }
  if (value >= 100 && value <= 199) {
    s.open_flags |= kOpenGreyScale;
    value -= 100;
  }
  // Only modes 0-7 fit the flag bits; a negative rest means no mode.
  const int64_t mode = std::clamp<int64_t>(value, 0, 7);
  s.open_flags |= static_cast<uint32_t>(mode) << kOpenScalingShift;
}

void take_display_mode(int64_t value, PlayerSettings& s) {
  static constexpr int32_t kResolutions[14][2] = {
      {0, 0},     {320, 200}, {320, 240}, {320, 400}, {400, 300},  {480, 360},  {512, 384},
      {640, 400}, {640, 480}, {800, 600}, {960, 720}, {1024, 768}, {1152, 864}, {1280, 1024}};
  // Depth codes for the presentation buffer: a bit depth, or 1-3 for a
  // sequence of depths to try.
  static constexpr int32_t kDepthCodes[7] = {16, 24, 32, 8, 1, 2, 3};
  s.display_mode_given = true;
  const int64_t resolution = value % 100;
  const int64_t depth = value / 100;
  s.display_width = s.display_height = 0;
  if (resolution >= 1 && resolution <= 13) {
    s.display_width = kResolutions[resolution][0];
    s.display_height = kResolutions[resolution][1];
  }
  s.display_depth_code = (depth >= 0 && depth <= 6) ? kDepthCodes[depth] : 0;
}

}  // namespace

PlayerSettings parse_switches(std::string& text, std::string_view quick_play) {
  PlayerSettings s;
  Switches sw(text);

  if (sw.flag('!')) {
    // A blank keeps the saved switches from running into the last name or value.
    text += ' ';
    text.append(quick_play.substr(0, kQuickPlayLimit));
  }

  std::optional<int64_t> loops;
  if (sw.number_or_alone('L', loops)) s.loop_count = loops ? clamp32(*loops) : 0;

  if (auto v = sw.number('#')) s.parent_window = *v;

  std::optional<Fraction> rate;
  // A frame rate below zero means nothing.
  if (sw.fraction('F', true, true, rate)) {
    s.frame_rate = rate ? rate->numerator : 0;
    s.frame_rate_div = rate ? rate->denominator : 0;
    s.open_flags |= kOpenFrameRate;
  }

  if (auto v = sw.text('T')) take_track_list(*v, s);

  if (auto v = sw.number('M')) {
    s.read_speed = *v;
    if (*v != 0) s.open_flags |= kOpenSimulatedSpeed;
  }
  if (auto v = sw.number('E')) {
    s.read_buffer_size = *v;
    s.open_flags |= kOpenBufferSize;
  }
  if (auto v = sw.number('U')) s.disabled_controls = clamp32(*v);
  if (auto v = sw.number('I')) {
    s.window_style = clamp32(*v % 100);
    s.always_on_top = *v / 100 == 1;
  }
  if (auto v = sw.number('Z')) s.sound_output = clamp32(*v);

  if (sw.flag('S')) s.show_summary = true;
  if (sw.flag('Q')) s.show_statistics = true;
  if (sw.flag('J')) s.pause_on_focus_loss = true;
  if (sw.flag('R')) {
    s.black_background = true;
    s.window_style = 2;
  }
  if (sw.flag('C')) s.hide_cursor = true;
  if (sw.flag('N')) s.open_flags |= kOpenNeverSkip;
  if (sw.flag('G')) s.open_flags |= kOpenNoInitialFill;
  if (sw.flag('P')) s.open_flags |= kOpenPreload;
  if (sw.flag('K')) s.open_flags |= kOpenNoReadThread;

  if (auto v = sw.number('A')) take_display_options(*v, s);
  if (auto v = sw.number('X')) s.window_x = clamp32(*v);
  if (auto v = sw.number('Y')) s.window_y = clamp32(*v);

  std::optional<Fraction> stretch;
  if (sw.fraction('W', false, false, stretch)) s.stretch_width = *stretch;
  if (sw.fraction('H', false, false, stretch)) s.stretch_height = *stretch;

  if (auto v = sw.number('D')) take_display_mode(*v, s);
  if (auto v = sw.number('B')) s.blit_style = clamp32(*v);

  if (auto v = sw.text('+')) {
    s.profiler_enabled = true;
    s.profiler_argument = std::move(*v);
  }
  return s;
}

}  // namespace lumo::player
