// Weights of the floating-point flat-block smoothing: for each of the nine
// neighbourhood values (UL, U, UR, L, C, R, DL, D, DR) one weight per pixel,
// [neighbour][8 * y + x]. Built from three quadrant tables by symmetry.
#pragma once

#include <array>
#include <cstdint>

namespace lumo::gen2 {
namespace {  // internal linkage: included by files built for different instruction sets

enum SmoothNeighbour { kUL, kU, kUR, kL, kC, kR, kDL, kD, kDR, kNeighbourCount };

constexpr float kCentreQuadrant[4][4] = {
    {0.0392670147f, 0.0474993102f, 0.0551116019f, 0.0584182963f},
    {0.0474993102f, 0.0573849566f, 0.0665472597f, 0.0704050735f},
    {0.0551116019f, 0.0665472597f, 0.0771562383f, 0.0815651715f},
    {0.0584182963f, 0.0704050735f, 0.0815651715f, 0.0859740973f}};

// Upper neighbour, rows 0..4 (zero below), columns 0..3 (mirrored right).
constexpr float kUpperHalf[5][4] = {
    {0.0308280513f, 0.0373725556f, 0.0434003845f, 0.0461559668f},
    {0.0225957558f, 0.027486911f, 0.0319647305f, 0.0341691934f},
    {0.0149834668f, 0.018324608f, 0.0213557463f, 0.0230090935f},
    {0.00840451941f, 0.0103678703f, 0.0121245524f, 0.0132267848f},
    {0.00327225123f, 0.00409892527f, 0.00482226489f, 0.00537338108f}};

// Upper-left corner, rows and columns 0..4 (zero elsewhere).
constexpr float kCornerQuadrant[5][5] = {
    {0.0241113249f, 0.0175668225f, 0.0115389917f, 0.00637227902f, 0.00241113245f},
    {0.0175668225f, 0.0126756681f, 0.00819785055f, 0.0044089281f, 0.00158445851f},
    {0.0115389917f, 0.00819785055f, 0.00516671268f, 0.00265224581f, 0.00086111878f},
    {0.00637227902f, 0.0044089281f, 0.00265224581f, 0.00124001107f, 0.000310002768f},
    {0.00241113245f, 0.00158445851f, 0.00086111878f, 0.000310002768f, 0.0f}};

constexpr float centre_weight(int x, int y) {
  const int qx = x < 4 ? x : 7 - x;
  const int qy = y < 4 ? y : 7 - y;
  return kCentreQuadrant[qy][qx];
}
constexpr float upper_weight(int x, int y) {
  return y >= 5 ? 0.0f : kUpperHalf[y][x < 4 ? x : 7 - x];
}
constexpr float corner_weight(int x, int y) {
  return (x >= 5 || y >= 5) ? 0.0f : kCornerQuadrant[y][x];
}

constexpr std::array<std::array<float, 64>, kNeighbourCount> make_smooth_weights() {
  std::array<std::array<float, 64>, kNeighbourCount> w{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int i = 8 * y + x;
      w[kUL][i] = corner_weight(x, y);
      w[kU][i] = upper_weight(x, y);
      w[kUR][i] = corner_weight(7 - x, y);
      w[kL][i] = upper_weight(y, x);
      w[kC][i] = centre_weight(x, y);
      w[kR][i] = upper_weight(y, 7 - x);
      w[kDL][i] = corner_weight(x, 7 - y);
      w[kD][i] = upper_weight(x, 7 - y);
      w[kDR][i] = corner_weight(7 - x, 7 - y);
    }
  }
  return w;
}

alignas(32) constexpr std::array<std::array<float, 64>, kNeighbourCount> kSmoothWeights =
    make_smooth_weights();

// The single-precision number nearest to 0.4999999: rounds the sum to nearest.
constexpr float kSmoothRounding = 0.4999999f;

// Fixed-point stage multipliers per column (per row in the vertical stage) for
// the left (upper) and right (lower) neighbour terms:
// term = (d * K) >> 16. Shifts by 4, 5 and 7 are the multipliers 4096, 2048, 512.
alignas(16) constexpr int16_t kLeftTermK[8] = {26624, 18432, 12288, 7168, 4096, 2048, 512, 0};
alignas(16) constexpr int16_t kRightTermK[8] = {0, 512, 2048, 4096, 7168, 12288, 18432, 26624};

}  // namespace
}  // namespace lumo::gen2
