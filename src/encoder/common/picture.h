// A picture in the planes the encoder works with: Y, the red-difference
// chroma plane (U), the blue-difference chroma plane (V) and an optional
// alpha plane of luma size. Chroma planes are half size, rounded up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo::enc {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> y, u, v, a;  // a empty when there is no alpha

  uint32_t chroma_width() const { return (width + 1) / 2; }
  uint32_t chroma_height() const { return (height + 1) / 2; }
  void allocate(uint32_t w, uint32_t h, bool alpha) {
    width = w;
    height = h;
    y.assign(static_cast<size_t>(w) * h, 16);
    u.assign(static_cast<size_t>(chroma_width()) * chroma_height(), 128);
    v.assign(u.size(), 128);
    if (alpha) a.assign(y.size(), 255);
  }
};

}  // namespace lumo::enc
