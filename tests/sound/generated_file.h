// A generated second-generation file with one stereo 44100 Hz track: a tiny
// picture and a gliding tone that never repeats, so any stretch of the
// decoded sound is found again at exactly one place.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "encoder/gen2/gen2_frame_decoder.h"
#include "encoder/gen2/lm2_writer.h"

namespace lumo::test {

constexpr uint32_t kGenRate = 44100;
constexpr uint32_t kGenFps = 25;

// `seconds` of 16 x 16 pictures at 25 frames per second. The writer sizes
// the sound buffer for one frame's sound; `buffer_seconds` widens it, as a
// file made for smooth playback would (the lead-in and any decoding ahead of
// the mixer need the room).
inline std::vector<uint8_t> generated_file(double seconds, double buffer_seconds = 1.0) {
  enc::Sound tone;
  tone.rate = kGenRate;
  tone.channels = 2;
  const size_t frames = static_cast<size_t>(seconds * kGenRate);
  tone.samples.resize(frames * 2);
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kGenRate;
    phase += 2 * M_PI * (220.0 + 180.0 * t) / kGenRate;  // the pitch rises all the time
    tone.samples[2 * i] = static_cast<int16_t>(9000 * std::sin(phase));
    tone.samples[2 * i + 1] = static_cast<int16_t>(7000 * std::sin(1.5 * phase + 0.3));
  }
  enc::gen2::FileSettings fs;
  fs.video.width = 16;
  fs.video.height = 16;
  fs.video.keyint = 25;
  fs.frame_rate = kGenFps;
  fs.sounds = {&tone};
  enc::gen2::Gen2FrameDecoder follow('h', 0, 16, 16);
  enc::gen2::Lm2Writer writer(fs, &follow);
  enc::Picture p;
  p.allocate(16, 16, false);
  const uint32_t count = static_cast<uint32_t>(seconds * kGenFps);
  for (uint32_t f = 0; f < count; ++f) {
    std::fill(p.y.begin(), p.y.end(), static_cast<uint8_t>(16 + f % 200));
    writer.add(p);
  }
  std::vector<uint8_t> file = writer.finish();
  // The first track's decoded-size entry follows the 44-byte header.
  const uint32_t max_decoded = static_cast<uint32_t>(buffer_seconds * kGenRate) * 4;
  std::memcpy(&file[44], &max_decoded, 4);
  return file;
}

}  // namespace lumo::test
