// An 8-bit RGB picture with an optional alpha channel, read from the netpbm
// files that the corpus script converts the photographs to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumoclip {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;    // width * height * 3
  std::vector<uint8_t> alpha;  // width * height, empty when the file has none
};

// Reads a binary PPM (P6) or a PAM (P7 with RGB or RGB_ALPHA tuples), 8 bits.
bool read_image(const std::string& path, Image* out, std::string* error);

}  // namespace lumoclip
