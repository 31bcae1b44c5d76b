// Plays a file through the playback core, frame by frame.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/handle.h"
#include "lumo/lumo.h"
#include "support/test_support.h"

namespace lumo::enc::gen1::test {

// Plays the file and returns per frame the planes the core shows (Y,
// second, third), cropped to the picture.
inline std::vector<std::array<std::vector<uint8_t>, 3>> play(const std::vector<uint8_t>& file,
                                                             const std::string& name) {
  const std::string path = lumo::test::temp_path(name);
  lumo::test::write_file(path, file);
  std::vector<std::array<std::vector<uint8_t>, 3>> out;
  HLUMO handle = lumo_open(path.c_str(), 0);
  EXPECT_NE(handle, nullptr) << lumo_last_error();
  if (!handle) return out;
  for (uint32_t f = 0; f < handle->frame_count; ++f) {
    lumo_decode_frame(handle);
    EXPECT_EQ(handle->read_error, 0u);
    lumo_advance_frame(handle);
    const FrameBuffers* fb = state_of(handle)->decode.fb;
    std::array<std::vector<uint8_t>, 3> planes;
    for (int p = 0; p < 3; ++p) {
      const uint32_t w = p ? (handle->width + 1) / 2 : handle->width;
      const uint32_t h = p ? (handle->height + 1) / 2 : handle->height;
      const LumoPlane& pl = fb->planes[fb->current_set][p];
      for (uint32_t y = 0; y < h; ++y)
        planes[p].insert(planes[p].end(), pl.buffer + y * pl.pitch, pl.buffer + y * pl.pitch + w);
    }
    out.push_back(std::move(planes));
  }
  lumo_close(handle);
  std::remove(path.c_str());
  return out;
}

}  // namespace lumo::enc::gen1::test
