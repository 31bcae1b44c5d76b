// Decoded planes for the conversion tests: every plane exactly pitch x rows
// bytes, so that a read past a plane shows up under the address sanitizer.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "convert/convert.h"

namespace lumo::test {

struct TestPicture {
  std::vector<uint8_t> plane[4];  // Y, Cr, Cb, alpha
  FrameBuffers fb{};
  ConvertSource src;

  TestPicture(uint32_t width, uint32_t height, bool alpha, uint32_t pad = 0) {
    const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    const uint32_t pitch[4] = {width + pad, cw + pad, cw + pad, width + pad};
    const uint32_t rows[4] = {height, ch, ch, height};
    fb.set_count = 1;
    fb.y_width = width;
    fb.y_height = height;
    fb.chroma_width = cw;
    fb.chroma_height = ch;
    for (int p = 0; p < 4; ++p) {
      if (p == 3 && !alpha) continue;
      plane[p].assign(static_cast<size_t>(pitch[p]) * rows[p], 0);
      fb.planes[0][p] = {1, pitch[p], plane[p].data()};
    }
    src.buffers = &fb;
    src.width = width;
    src.height = height;
  }

  uint32_t chroma_rows() const { return fb.chroma_height; }
  uint8_t& at(int p, uint32_t x, uint32_t y) {
    return plane[p][static_cast<size_t>(y) * fb.planes[0][p].pitch + x];
  }

  void fill(uint8_t y, uint8_t cb, uint8_t cr, uint8_t a = 0) {
    std::fill(plane[0].begin(), plane[0].end(), y);
    std::fill(plane[LUMO_PLANE_CR].begin(), plane[LUMO_PLANE_CR].end(), cr);
    std::fill(plane[LUMO_PLANE_CB].begin(), plane[LUMO_PLANE_CB].end(), cb);
    std::fill(plane[3].begin(), plane[3].end(), a);
  }

  // Random samples, with a share of the extremes 0 and 255.
  void randomize(std::mt19937& rng) {
    for (auto& p : plane) {
      for (auto& v : p) {
        const uint32_t r = rng();
        v = (r & 7) == 0 ? 0 : (r & 7) == 1 ? 255 : static_cast<uint8_t>(r >> 8);
      }
    }
  }
};

}  // namespace lumo::test
