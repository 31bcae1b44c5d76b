// The player's closing picture as the project draws it: a dark gradient, a
// ring with a play mark and the name "LumoPlay" in a small bitmap font.
#pragma once

#include <cstdint>
#include <vector>

namespace lumo::player {

constexpr uint32_t kClosingWidth = 224;
constexpr uint32_t kClosingHeight = 252;
constexpr uint32_t kClosingFrameRate = 10;

struct ClosingArt {
  std::vector<uint8_t> y;       // kClosingWidth x kClosingHeight
  std::vector<uint8_t> cb, cr;  // half size in both directions
};

ClosingArt draw_closing_art();

// The closing picture as a one-frame first-generation file.
std::vector<uint8_t> encode_closing_picture();

}  // namespace lumo::player
