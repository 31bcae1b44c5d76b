// Playing a fixture file through the handle: its reference sound, SDL's disk
// driver (which writes what a device plays to a file) and a playing loop.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lumo/lumo.h"
#include "support/test_support.h"

namespace lumo::test {

using namespace std::chrono_literals;

#if defined(_WIN32)
// The Windows C library's name for it.
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
#endif

// Directs the disk driver's output to a fresh file.
inline std::string disk_output(const std::string& name) {
  const std::string path = temp_path(name);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  return path;
}

// Opens the image, decodes every frame at the file's pace and lets the
// device play out; the mixing thread feeds the output meanwhile.
inline void play(const std::vector<uint8_t>& image, HLUMO* extra = nullptr,
                 uint32_t extra_count = 0) {
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_EQ(h->played_track_count, 1u);
  const auto frame =
      std::chrono::milliseconds(h->frame_rate ? 1000 * h->frame_rate_div / h->frame_rate : 40);
  for (uint32_t k = 0; k < h->frame_count; ++k) {
    lumo_decode_frame(h);
    for (uint32_t e = 0; e < extra_count; ++e) lumo_decode_frame(extra[e]);
    lumo_advance_frame(h);
    for (uint32_t e = 0; e < extra_count; ++e) lumo_advance_frame(extra[e]);
    std::this_thread::sleep_for(frame);
  }
  std::this_thread::sleep_for(1500ms);
  lumo_close(h);
}

struct Fixture {
  std::vector<uint8_t> image;
  std::vector<int16_t> pcm;  // interleaved stereo
};

inline Fixture stereo_fixture() {
  const std::string dir = fixtures_dir();
  if (dir.empty()) return {};
  const std::string base = dir + "/audio/s981_44100_stereo_common";
  return {read_file(base + ".lm2"), wav_samples(read_file(base + ".wav"))};
}

inline size_t first_sound(const std::vector<int16_t>& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == 0) ++i;
  return i;
}

}  // namespace lumo::test
