// Macroblock syntax: type list, quantizer changes, vector prediction and
// position clamping, with the worked examples.
#include <gtest/gtest.h>

#include "bit_writer.h"
#include "gen2/mb_syntax.h"

namespace lumo::gen2::test {
namespace {

TEST(Gen2MbType, MoveTowardsFront) {
  struct Case {
    std::string bits;
    uint32_t type;
    uint8_t list[4];
  };
  const Case cases[] = {{"1", 2, {2, 3, 1, 0}},
                        {"01", 3, {3, 2, 1, 0}},
                        {"000", 1, {2, 1, 3, 0}},
                        {"001", 0, {2, 3, 0, 1}}};
  for (const Case& c : cases) {
    uint8_t list[4] = {MB_MOTION, MB_MOTION_RESIDUAL, MB_SKIP, MB_INTRA};
    BitWriter w;
    w.code(c.bits);
    TestReader r(w);
    EXPECT_EQ(read_mb_type(r.reader, list), c.type) << c.bits;
    EXPECT_EQ(std::vector<uint8_t>(list, list + 4), std::vector<uint8_t>(c.list, c.list + 4))
        << c.bits;
    EXPECT_EQ(r.consumed(), c.bits.size());
  }
}

TEST(Gen2QuantDelta, BothModes) {
  struct Case {
    bool integer;
    std::string bits;
    int32_t delta;
  };
  const Case cases[] = {
      {true, "1", 0},
      {true,
       "01"
       "1",
       -1},
      {true,
       "001"
       "0",
       2},
      {true,
       "0001"
       "1"
       "0",
       4},
      {true,
       "0000"
       "11111"
       "1",
       -36},
      {false,
       "0001"
       "0",
       3},
      {false,
       "00001"
       "11"
       "1",
       -7},
      {false,
       "00000"
       "111"
       "0",
       15},
  };
  for (const Case& c : cases) {
    BitWriter w;
    w.code(c.bits);
    TestReader r(w);
    EXPECT_EQ(read_quant_delta(r.reader, c.integer), c.delta) << c.bits;
    EXPECT_EQ(r.consumed(), c.bits.size()) << c.bits;
  }
}

// Neighbours with distinct values per quarter: left, above, above-left.
struct Neighbours {
  int32_t left[8] = {1, 10, 2, 20, 3, 30, 4, 40};
  int32_t above[8] = {5, 50, 6, 60, 7, 70, 8, 80};
  int32_t above_left[8] = {0, 0, 0, 0, 0, 0, 9, 90};
  VectorNeighbours view() const { return {left, above, above_left}; }
};

TEST(Gen2Vectors, IntegerOneVectorInTheMiddleTakesTheMedian) {
  Neighbours n;
  BitWriter w;
  w.code("1").code("1").code("1");  // one vector, x delta 0, y delta 0
  TestReader r(w);
  int32_t v[8];
  read_motion_vectors(r.reader, MB_INTEGER_MODE, n.view(), v);
  // med(L.tr, A.bl, AL) = med(2, 7, 9) and med(20, 70, 90).
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(v[2 * q], 7);
    EXPECT_EQ(v[2 * q + 1], 70);
  }
}

TEST(Gen2Vectors, FloatTopLeftBaseAndEmptyWidth) {
  Neighbours n;
  BitWriter w;
  // x: width 0 (no magnitudes, no signs), base 3 positive; y: width 0, base 0.
  w.put(0, 3).put(3, 5).put_bit(0).put(0, 3).put(0, 5);
  TestReader r(w);
  int32_t v[8];
  read_motion_vectors(r.reader, MB_LEFT_EDGE | MB_SLICE_TOP, n.view(), v);
  EXPECT_EQ(r.consumed(), w.size());
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(v[2 * q], 48);
    EXPECT_EQ(v[2 * q + 1], 0);
  }
}

TEST(Gen2Vectors, FloatWidthEscapeAndSigns) {
  Neighbours n;
  BitWriter w;
  // x: w = 7 + 3 = 10, magnitudes 1, 0, 2, 1023; signs for the three nonzero.
  w.put(7, 3).put(3, 2).put(1, 10).put(0, 10).put(2, 10).put(1023, 10).code("101");
  w.put(0, 3);  // y: all zero
  TestReader r(w);
  int32_t v[8];
  read_motion_vectors(r.reader, MB_PICTURE_TOP, n.view(), v);  // first row
  EXPECT_EQ(r.consumed(), w.size());
  // First row: TL = -1 + med(L.tl, L.tr, L.br) = -1 + 2; BL = 2 + med(TL, L.tr, L.br) = 2 + 2;
  // TR = 0 + med(TL, BL, L.tr) = 2; BR = -1023 + med(TL, TR, BL) = -1023 + 2.
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[4], 4);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(v[6], -1021);
}

TEST(Gen2Vectors, IntraFillInTheFirstRowAndElsewhere) {
  Neighbours n;
  int32_t v[8];
  fill_intra_vectors(MB_INTEGER_MODE | MB_SLICE_TOP, n.view(), v);
  // TL = med(L.tl, L.tr, L.br) = med(1, 2, 4) = 2; BL = med(2, 2, 4) = 2;
  // TR = med(2, 2, 2) = 2; BR = 2.
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(v[4], 2);
  EXPECT_EQ(v[6], 2);
  // Elsewhere the modes differ in the bottom-left rule.
  fill_intra_vectors(MB_INTEGER_MODE, n.view(), v);
  const int32_t tl = 7, tr = 7;  // med(2, 7, 9); med(7, 7, 8)
  EXPECT_EQ(v[0], tl);
  EXPECT_EQ(v[2], tr);
  EXPECT_EQ(v[4], 4);  // med(TL, L.tr, L.br) = med(7, 2, 4)
  fill_intra_vectors(0, n.view(), v);
  EXPECT_EQ(v[4], 7);  // med(TL, TR, A.bl) = med(7, 7, 7)
}

TEST(Gen2Clamp, WorkedExamples) {
  const int32_t width = 96, limit = 2 * width;
  struct Case {
    int32_t c;
    bool parity;
    int32_t expected;
  };
  const Case cases[] = {
      {1, true, 5},
      {limit - 35, true, limit - 37},
      {1, false, 4},
      {limit - 35, false, limit - 42},
      {-6, true, 0},
      {-6, false, limit - 32},
      {40, true, 40},
      {limit - 32, false, limit - 32},
      {-7, true, 5},
      {limit - 31, true, limit - 37},
      {-7, false, limit - 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_coordinate(c.c, limit, c.parity), c.expected) << c.c << " parity " << c.parity;
  }
}

// A picture 16 rows high (limit 32) leaves no room for a half-pixel row:
// every position must come out even and inside 0..limit - 32 = 0.
TEST(Gen2Clamp, SixteenRowPlaneStaysWholePixel) {
  for (int32_t c = -9; c <= 40; ++c) {
    for (bool parity : {false, true}) {
      EXPECT_EQ(clamp_coordinate(c, 32, parity), 0) << c << " parity " << parity;
    }
  }
}

}  // namespace
}  // namespace lumo::gen2::test
