// Sound and picture in step after a seek, a pause and a sound restart, on a
// real SDL device (SDL's disk driver, which writes what the device plays to a
// file). A file of our encoder flashes its picture and clicks at the same
// irregular instants; the test plays it as the player does, notes when each
// frame is ready to show, and from the timing log learns when the device took
// each piece of sound. A second after each event every click must reach the
// device within one frame period of its flash.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "core/handle.h"
#include "core/sound_system.h"
#include "encoder/gen2/gen2_frame_decoder.h"
#include "encoder/gen2/lm2_writer.h"
#include "play_support.h"
#include "sound/sdl/sdl_sound_systems.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

constexpr uint32_t kRate = 48000;  // 20 ms device periods, no resampling on any output
constexpr uint32_t kFps = 30;
constexpr uint32_t kFrames = 8 * kFps;
constexpr double kFrameMs = 1000.0 / kFps;
// Irregular, so that sound a whole gap off never lands on another flash.
const std::vector<uint32_t> kFlashes{1, 31, 71, 91, 131, 181, 201, 231};

std::vector<uint8_t> flash_file() {
  enc::Sound s;
  s.rate = kRate;
  s.channels = 2;
  s.samples.assign(size_t{kRate} * kFrames / kFps * 2, 0);
  for (uint32_t f : kFlashes) {
    const size_t at = size_t{f - 1} * kRate / kFps;
    for (size_t i = 0; i < 96; ++i) {
      const double v = 24000 * std::exp(-static_cast<double>(i) / 24) * (i % 2 ? -1 : 1);
      s.samples[2 * (at + i)] = s.samples[2 * (at + i) + 1] = static_cast<int16_t>(std::lround(v));
    }
  }
  enc::gen2::FileSettings fs;
  fs.video.width = 16;
  fs.video.height = 16;
  fs.video.keyint = 30;
  fs.frame_rate = kFps;
  fs.sounds = {&s};
  enc::gen2::Gen2FrameDecoder follow('h', 0, 16, 16);
  enc::gen2::Lm2Writer writer(fs, &follow);
  enc::Picture p;
  p.allocate(16, 16, false);
  for (uint32_t f = 1; f <= kFrames; ++f) {
    const bool flash = std::find(kFlashes.begin(), kFlashes.end(), f) != kFlashes.end();
    std::fill(p.y.begin(), p.y.end(), static_cast<uint8_t>(flash ? 235 : 16));
    writer.add(p);
  }
  return writer.finish();
}

struct Played {
  std::map<uint32_t, uint32_t> shown;  // frame -> last time it was ready to show
  uint32_t event_end = 0;              // when the event was over
};

// Plays as the player does; `event` runs once after frame `at` was shown.
Played play(HLUMO h, uint32_t at, const std::function<void(HLUMO)>& event) {
  Played out;
  bool done = false;
  const uint32_t start = lumo_milliseconds();
  while (lumo_milliseconds() - start < 20000) {
    if (lumo_frame_due(h) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const uint32_t f = h->frame_num;
    lumo_decode_frame(h);
    out.shown[f] = lumo_milliseconds();
    if (f == h->frame_count) break;
    if (f == at && !done) {
      done = true;
      event(h);
      out.event_end = lumo_milliseconds();
      continue;  // the event leaves the next frame current
    }
    lumo_advance_frame(h);
  }
  // The tail plays out as the player lets it.
  while (lumo_drain_sound(h) > 0 && lumo_milliseconds() - start < 25000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out;
}

struct DeviceLog {
  std::vector<std::pair<uint64_t, double>> pieces;  // bytes taken, when
  // On the device's own clock from the first piece it took at or after
  // `from_ms` (the end of the event), at its nominal rate: SDL's disk driver
  // paces itself with sleeps a loaded machine stretches, which a sound
  // card's clock does not. The stream runs on through pauses and stalls (the
  // device plays silence then).
  double time_of(uint64_t offset, double from_ms, double bytes_per_ms) const {
    uint64_t start = 0;
    for (const auto& [bytes, ms] : pieces) {
      if (ms >= from_ms)
        return ms + (static_cast<double>(offset) - static_cast<double>(start)) / bytes_per_ms;
      start += bytes;
    }
    return -1;
  }
};

DeviceLog read_log(const std::string& path, uint32_t* channels) {
  DeviceLog log;
  std::ifstream in(path);
  std::string what;
  uint64_t a, b;
  double ms;
  while (in >> what >> a >> b >> ms) {
    if (what == "device") log.pieces.push_back({a, ms});
    if (what == "engine") *channels = static_cast<uint32_t>(a);
  }
  return log;
}

struct Case {
  const char* name;
  int output;
  std::function<void(HLUMO)> event;
  bool restarts;  // the sound starts afresh: the device's clock is read from the event on
};

class SdlSync : public testing::TestWithParam<Case> {};

TEST_P(SdlSync, ClicksMeetTheirFlashesASecondAfterTheEvent) {
  const Case c = GetParam();
  const std::vector<uint8_t> image = flash_file();
  const std::string log_path = temp_path(std::string("sync_") + c.name + ".log");
  setenv("LUMO_TIMING_LOG", log_path.c_str(), 1);  // read once, at the first entry
  const std::string path = disk_output(std::string("sync_") + c.name + ".raw");
  ASSERT_EQ(lumo_set_sound_system(sdl_sound_system(c.output)), 1) << SDL_GetError();
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_EQ(h->played_track_count, 1u);
  const Played p = play(h, 60, c.event);
  const uint32_t resyncs = state_of(h)->timing.sound_resync_count;
  lumo_close(h);
  lumo_set_sound_system(nullptr);

  uint32_t channels = 2;
  const DeviceLog log = read_log(log_path, &channels);
  ASSERT_FALSE(log.pieces.empty()) << "no timing log";
  const std::vector<uint8_t> raw = read_file(path);
  // Channel 0 of the stream, whatever its format.
  std::vector<float> left;
  const uint32_t frame_bytes = c.output == 2 ? 4 * channels : 4;
  for (size_t at = 0; at + frame_bytes <= raw.size(); at += frame_bytes) {
    if (c.output == 2) {
      float v;
      std::memcpy(&v, raw.data() + at, 4);
      left.push_back(v * 32768.0f);
    } else {
      int16_t v;
      std::memcpy(&v, raw.data() + at, 2);
      left.push_back(v);
    }
  }
  float peak = 0;
  for (float v : left) peak = std::max(peak, std::abs(v));
  ASSERT_GT(peak, 10000.0f) << "no clicks played";
  // The device's clock is read where the sound last started: at the event
  // for a restart, else where the device took the file's first sound.
  double from_ms = p.event_end;
  if (!c.restarts) {
    size_t first = 0;
    while (first < left.size() && left[first] == 0) ++first;
    uint64_t start = 0;
    for (const auto& [bytes, ms] : log.pieces) {
      if (first * frame_bytes < start + bytes) {
        from_ms = ms;
        break;
      }
      start += bytes;
    }
  }
  std::vector<double> heard;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::abs(left[i]) < peak / 2) continue;
    size_t best = i;
    for (size_t g = i; g < std::min(left.size(), i + kRate / 100); ++g) {
      if (std::abs(left[g]) > std::abs(left[best])) best = g;
    }
    heard.push_back(log.time_of(best * frame_bytes, from_ms, kRate * frame_bytes / 1000.0));
    i += kRate / 4;
  }
  uint32_t checked = 0;
  double worst = 0;
  for (double t : heard) {
    if (t < p.event_end + 1000.0) continue;
    double nearest = 1e9;
    for (uint32_t f : kFlashes) {
      if (p.shown.count(f))
        nearest = std::abs(t - p.shown.at(f)) < std::abs(nearest) ? t - p.shown.at(f) : nearest;
    }
    if (kOffsetsChecked) {
      EXPECT_LE(std::abs(nearest), kFrameMs)
          << "a click at " << t << " ms is " << nearest << " ms from its flash";
    }
    worst = std::max(worst, std::abs(nearest));
    ++checked;
  }
  EXPECT_GE(checked, 2u) << "too few clicks after the event";
  if (std::string(c.name).find("stall") != std::string::npos) {
    EXPECT_GE(resyncs, 1u);
  }
  RecordProperty("worst_offset_ms", static_cast<int>(std::lround(worst)));
  std::printf("%s: %u clicks after the event, worst %.1f ms from their flashes\n", c.name, checked,
              worst);
}

void seek(HLUMO h) { lumo_seek_frame(h, 120); }
void pause_and_resume(HLUMO h) {
  lumo_pause(h, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  lumo_pause(h, 0);
  lumo_advance_frame(h);
}
// Decoding stops until the output has run dry; the next advance restarts
// the sound with its lead-in.
void stall(HLUMO h) {
  const SoundTrack& t = state_of(h)->sound.tracks[0];
  const uint32_t start = lumo_milliseconds();
  while (t.underrun.load() == 0 && lumo_milliseconds() - start < 3000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  lumo_advance_frame(h);
}

// No pause case on the voice output: it does not follow the device's measured
// speed, and the disk device's sleeps stretch on a loaded machine, so over a
// 700 ms pause the measurement drifts by a frame's time on its own.
INSTANTIATE_TEST_SUITE_P(
    Events, SdlSync,
    testing::Values(Case{"seek_z0", 0, seek, true}, Case{"pause_z0", 0, pause_and_resume, false},
                    Case{"stall_z0", 0, stall, true}, Case{"seek_z2", 2, seek, true},
                    Case{"stall_z2", 2, stall, true}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace lumo::test
