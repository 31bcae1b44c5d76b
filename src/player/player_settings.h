// Everything the player's command text can set, with the defaults that apply
// when a switch is absent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lumo::player {

// Open flags the switches set (the playback core's open flag bits).
constexpr uint32_t kOpenStartOffset = 0x20;
constexpr uint32_t kOpenFrameRate = 0x1000;
constexpr uint32_t kOpenPreload = 0x2000;
constexpr uint32_t kOpenTrackList = 0x4000;
constexpr uint32_t kOpenGreyScale = 0x20000;
constexpr uint32_t kOpenNeverSkip = 0x80000;
constexpr uint32_t kOpenAlpha = 0x100000;
constexpr uint32_t kOpenNoInitialFill = 0x200000;
constexpr uint32_t kOpenSimulatedSpeed = 0x400000;
constexpr uint32_t kOpenBufferSize = 0x1000000;
constexpr uint32_t kOpenNoReadThread = 0x8000000;
constexpr int kOpenScalingShift = 28;  // first-generation scaling mode, bits 28-30

// Copy flags for showing the alpha plane.
constexpr uint32_t kCopyShowAlpha = 0x100800;

constexpr int kMaxTracks = 8;
constexpr int32_t kCentred = -3000;

// A number given as numerator over denominator, reduced; the denominator is
// never 0 once parsed.
struct Fraction {
  int64_t numerator = 0;
  int64_t denominator = 1;
  bool operator==(const Fraction&) const = default;
};

struct PlayerSettings {
  int32_t loop_count = 1;     // 0 (or less): forever
  int64_t parent_window = 0;  // 0: none
  int64_t frame_rate = -1;    // -1/-1: the file's own rate; 0/0: as fast as possible
  int64_t frame_rate_div = -1;
  std::array<int32_t, kMaxTracks> track_list{};
  int32_t track_count = 1;
  int64_t read_speed = 0;         // bytes per second, 0: not simulated
  int64_t read_buffer_size = -1;  // -1: the file's peak data rate
  int32_t disabled_controls = 0;  // 1 pause, 2 skip, 4 quit, 8 slider
  int32_t window_style = 0;       // 0 normal, 1 no caption, 2 nothing
  bool always_on_top = false;
  int32_t sound_output = 0;
  bool show_summary = false;
  bool show_statistics = false;
  bool pause_on_focus_loss = false;
  bool black_background = false;
  bool hide_cursor = false;
  Fraction stretch_width;  // numerator 0: not given
  Fraction stretch_height;
  int32_t window_x = kCentred;
  int32_t window_y = kCentred;
  bool display_mode_given = false;
  int32_t display_width = 0;  // 0 when the resolution code is unknown
  int32_t display_height = 0;
  int32_t display_depth_code = 0;  // 8/16/24/32 bits, or 1-3 for a sequence; 0 unknown
  int32_t blit_style = 0;
  uint32_t open_flags = 0;
  uint32_t copy_flags = 0;
  bool profiler_enabled = false;
  std::string profiler_argument;

  bool operator==(const PlayerSettings&) const = default;
};

}  // namespace lumo::player
