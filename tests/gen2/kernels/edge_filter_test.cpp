// Worked examples of the edge filters and their mask tables, run on every
// kernel set.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kernel_sets_for_test.h"

namespace lumo::gen2::test {
namespace {

class EdgeFilterTest : public testing::TestWithParam<KernelSet> {};

TEST(EdgeMasks, FollowTheSideStrengthRule) {
  for (int s2 = 0; s2 < 4; ++s2)
    for (int s1 = 0; s1 < 4; ++s1) {
      const int16_t* m = kEdgeMasks[s1 + 4 * s2];
      const bool off = s1 == 3 && s2 == 3;
      const int16_t expected[4] = {
          int16_t(!off && s1 >= 2 ? -1 : 0), int16_t(!off && s1 >= 1 ? -1 : 0),
          int16_t(!off && s2 >= 1 ? -1 : 0), int16_t(!off && s2 >= 2 ? -1 : 0)};
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(m[k], expected[k]) << "s1 " << s1 << " s2 " << s2 << " m" << k;
    }
  // Residual masks by class: outer entry (class), inner entry (class + 1).
  for (int cls = 0; cls < 4; ++cls)
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(kResidualMasks[cls][k], cls >= 2 ? -1 : 0) << "outer, class " << cls;
      EXPECT_EQ(kResidualMasks[cls + 1][k], cls >= 1 ? -1 : 0) << "inner, class " << cls;
    }
}

struct LineCase {
  int entry;
  int16_t in[4];
  int16_t out[4];  // pixel domain (clamped)
};
const LineCase kLineCases[] = {
    {10, {0, 0, 80, 80}, {10, 20, 60, 70}},     // d = 80: a = 10, b = 20
    {1, {0, 0, 80, 80}, {0, 20, 80, 80}},       // s1 = 1, s2 = 0: only X1
    {15, {0, 0, 80, 80}, {0, 0, 80, 80}},       // both 3: unchanged
    {10, {50, 9, 8, 50}, {50, 9, 8, 50}},       // d = -1: nothing moves
    {10, {50, 10, 7, 50}, {50, 9, 8, 50}},      // d = -3: a = 0, b = -1
    {10, {250, 0, 80, 80}, {255, 20, 60, 70}},  // X0 + 10 clamps
    {12, {5, 200, 0, 9}, {5, 200, 50, 34}},     // d = -200: a = -25, b = -50; side 2 only
};

TEST_P(EdgeFilterTest, HorizontalEdgeSixteenColumns) {
  const KernelSet& k = GetParam();
  for (const LineCase& c : kLineCases) {
    // Columns 0-7 get the case's entry, columns 8-15 entry 0 (unchanged).
    std::vector<uint8_t> px(6 * 24, 0xAB);
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 16; ++col) px[24 * (r + 1) + col] = static_cast<uint8_t>(c.in[r]);
    k.filter_edge_horizontal_16(px.data() + 24, 24, kEdgeMasks[c.entry], kEdgeMasks[0]);
    for (int r = 0; r < 6; ++r)
      for (int col = 0; col < 24; ++col) {
        int expected = 0xAB;
        if (r >= 1 && r <= 4 && col < 16) expected = col < 8 ? c.out[r - 1] : c.in[r - 1];
        ASSERT_EQ(px[24 * r + col], expected)
            << "entry " << c.entry << " row " << r << " col " << col;
      }
  }
}

TEST_P(EdgeFilterTest, VerticalEdgeEightRows) {
  const KernelSet& k = GetParam();
  for (const LineCase& c : kLineCases) {
    std::vector<uint8_t> px(10 * 8, 0xAB);
    for (int r = 1; r <= 8; ++r)
      for (int i = 0; i < 4; ++i) px[8 * r + 2 + i] = static_cast<uint8_t>(c.in[i]);
    k.filter_edge_vertical_8(kEdgeMasks[c.entry], px.data() + 8 + 4, 8);  // edge left of column 4
    for (int r = 0; r < 10; ++r)
      for (int col = 0; col < 8; ++col) {
        const bool inside = r >= 1 && r <= 8 && col >= 2 && col < 6;
        ASSERT_EQ(px[8 * r + col], inside ? c.out[col - 2] : 0xAB)
            << "entry " << c.entry << " row " << r;
      }
  }
}

TEST_P(EdgeFilterTest, ResidualDomainDoesNotClampAndWraps) {
  // Column c holds one line X0..X3 (rows 0..3).
  const int16_t lines[4][4] = {
      {250, 0, 80, 80},       // 260, 20, 60, 70: no clamp
      {0, 32767, -32768, 0},  // d wraps to 1: a = b = 0, unchanged
      {0, -32768, 32767, 0},  // d wraps to -1: unchanged
      {32767, 0, 80, 0},      // X0 + 10 wraps
  };
  const int16_t expected[4][4] = {
      {260, 20, 60, 70}, {0, 32767, -32768, 0}, {0, -32768, 32767, 0}, {-32759, 20, 60, -10}};
  alignas(16) int16_t block[4][8] = {};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) block[r][c] = lines[c][r];
  const int16_t* all = kResidualMasks[2];
  GetParam().filter_residual_edge_horizontal_8(&block[0][0], 16, all, all, all, all);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_EQ(block[r][c], expected[c][r]) << "line " << c << " X" << r;
}

// Residual masks are full vectors: word k serves row k (vertical edge) or
// column k (horizontal edge).
TEST_P(EdgeFilterTest, ResidualMaskWordsSelectLines) {
  const KernelSet& k = GetParam();
  alignas(16) const int16_t odd[8] = {0, -1, 0, -1, 0, -1, 0, -1};
  const int16_t* all = kResidualMasks[2];
  // Vertical: 8 rows of 6 values (12-byte pitch), samples in columns 0..3.
  int16_t v[8][6];
  for (int r = 0; r < 8; ++r) {
    const int16_t row[6] = {0, 0, 80, 80, 7, 7};
    for (int i = 0; i < 6; ++i) v[r][i] = row[i];
  }
  k.filter_residual_edge_vertical_8(&v[0][0], 12, odd, all, all, odd);
  for (int r = 0; r < 8; ++r) {
    const bool outer = r & 1;
    EXPECT_EQ(v[r][0], outer ? 10 : 0) << r;
    EXPECT_EQ(v[r][1], 20) << r;
    EXPECT_EQ(v[r][2], 60) << r;
    EXPECT_EQ(v[r][3], outer ? 70 : 80) << r;
    EXPECT_EQ(v[r][4], 7);
  }
  alignas(16) int16_t h[4][8];
  for (int c = 0; c < 8; ++c) h[0][c] = 0, h[1][c] = 0, h[2][c] = 80, h[3][c] = 80;
  k.filter_residual_edge_horizontal_8(&h[0][0], 16, odd, odd, all, all);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(h[0][c], (c & 1) ? 10 : 0) << c;
    EXPECT_EQ(h[1][c], (c & 1) ? 20 : 0) << c;
    EXPECT_EQ(h[2][c], 60) << c;
    EXPECT_EQ(h[3][c], 70) << c;
  }
}

// The entry of each edge from the two blocks' words: the side classes where
// either block is intra (both classes 3: no filtering), else the inter entry.
TEST_P(EdgeFilterTest, EdgeEntriesFromBlockWords) {
  struct Case {
    uint16_t side1, side2;
    uint8_t inter;
    uint8_t entry;
  };
  const Case cases[] = {
      {0x8000 | 0x2000 | 5, 0x0000, 10, 1},       // intra class 1 above inter class 0
      {0x4000, 0x8000 | 0x2000, 0, 6},            // class 2 over intra class 1
      {0x8000 | 0x6000, 0x8000 | 0x6000, 10, 0},  // both classes 3
      {0xE000, 0x4000, 0, 11},                    // class 3 over class 2
      {0x6000, 0x6000, 10, 10},                   // inter: the vectors decide
      {0x2123, 0x4FFF, 0, 0},
  };
  std::vector<uint16_t> a, b;
  std::vector<uint8_t> inter;
  // Enough copies that a vector path and its tail both see every case.
  for (int copy = 0; copy < 5; ++copy)
    for (const Case& c : cases)
      a.push_back(c.side1), b.push_back(c.side2), inter.push_back(c.inter);
  std::vector<uint8_t> out(a.size(), 0xFF);
  GetParam().edge_entries(a.data(), b.data(), inter.data(), static_cast<uint32_t>(a.size()),
                          out.data());
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i], cases[i % std::size(cases)].entry) << "edge " << i;
}

INSTANTIATE_TEST_SUITE_P(Sets, EdgeFilterTest, testing::ValuesIn(all_sets()), SetName());

}  // namespace
}  // namespace lumo::gen2::test
