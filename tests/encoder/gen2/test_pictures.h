// Natural-looking test pictures made from smooth noise: soft detail at every
// scale, gentle colour, a few shapes with soft and hard edges. A picture at
// time t is the same scene moved, so consecutive pictures form a clip.
#pragma once

#include "encoder/common/picture.h"

namespace lumo::enc::test {

// Scene seen with its origin shifted by (dx, dy) pixels; a disc moves
// across it with t.
Picture scene(uint32_t width, uint32_t height, double dx, double dy, double t, bool alpha = false);

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// PSNR of the luma of `pic` against decoded planes.
double luma_psnr(const Picture& pic, const uint8_t* plane, int32_t pitch);

}  // namespace lumo::enc::test
