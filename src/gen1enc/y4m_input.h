// A small reader of 8-bit 4:2:0 Y4M sequences held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::gen1enc {

struct Y4mFrame {
  std::vector<uint8_t> y, cb, cr;  // chroma (width + 1) / 2 by (height + 1) / 2
};

struct Y4mVideo {
  uint32_t width = 0, height = 0;
  uint32_t rate = 25, rate_div = 1;
  std::vector<Y4mFrame> frames;
};

// False with `error` set when the bytes are not a 4:2:0 Y4M stream. A last
// frame cut short is dropped.
bool read_y4m(const std::vector<uint8_t>& bytes, Y4mVideo* out, std::string* error);

}  // namespace lumo::gen1enc
