// Hand-built planes: every block type, scaled blocks, motion bounds, the
// change map and the change measure.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gen1/gen1_decoder.h"
#include "gen1_stream_writer.h"
#include "gen1_test_frame.h"

namespace {

using namespace lumo::gen1;
using lumo::gen1::test::new_payload;
using lumo::gen1::test::PlaneWriter;
using lumo::gen1::test::TestFrame;

// A plane whose bundles all end at once: every block stays untouched.
std::vector<uint8_t> empty_plane(uint32_t width, uint32_t height) {
  PlaneWriter w(width);
  for (uint32_t y = 0; y < height; y += 8) w.row();
  return w.finish();
}

uint32_t decode_luma(TestFrame& f, const PlaneWriter& w, uint32_t flags = 0) {
  const auto cw = f.width(LUMO_PLANE_CR), ch = f.height(LUMO_PLANE_CR);
  return f.decode(new_payload(w.finish(), empty_plane(cw, ch), empty_plane(cw, ch)), flags);
}

// The 8x8 output block at (bx, by) against `want` (0xEE: untouched).
void expect_block(TestFrame& f, int kind, uint32_t bx, uint32_t by, const uint8_t want[64]) {
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(f.at(f.out(kind), bx + x, by + y), want[y * 8 + x])
          << "pixel " << bx + x << "," << by + y;
    }
  }
}

struct BlockCase {
  const char* name;
  // Writes the block at (8, 8) of a 32x24 luma plane; the other blocks are
  // fills of colour 5. Returns the expected output block.
  std::function<void(PlaneWriter&, TestFrame&, uint8_t want[64])> write;
};

TEST(Gen1Plane, BlockTypes) {
  const uint8_t pattern_rows[8] = {0x00, 0xFF, 0x0F, 0xF0, 0x81, 0x42, 0x24, 0x18};
  const BlockCase cases[] = {
      {"skip",
       [](PlaneWriter& w, TestFrame& f, uint8_t* want) {
         w.skip();
         for (int i = 0; i < 64; ++i) want[i] = f.at(f.prev(0), 8 + i % 8, 8 + i / 8);
       }},
      {"motion",
       [](PlaneWriter& w, TestFrame& f, uint8_t* want) {
         w.motion(-5, 3);
         for (int i = 0; i < 64; ++i) want[i] = f.at(f.prev(0), 3 + i % 8, 11 + i / 8);
       }},
      {"fill",
       [](PlaneWriter& w, TestFrame&, uint8_t* want) {
         w.fill(0x37);
         std::memset(want, 0x37, 64);
       }},
      {"pattern",
       [&](PlaneWriter& w, TestFrame&, uint8_t* want) {
         w.pattern(0x10, 0xC0, pattern_rows);
         for (int i = 0; i < 64; ++i) want[i] = (pattern_rows[i / 8] >> (i % 8)) & 1 ? 0xC0 : 0x10;
       }},
      {"raw",
       [](PlaneWriter& w, TestFrame&, uint8_t* want) {
         for (int i = 0; i < 64; ++i) want[i] = static_cast<uint8_t>(i * 3 + 1);
         w.raw(want);
       }},
      {"intra",
       [](PlaneWriter& w, TestFrame&, uint8_t* want) {
         w.intra(800, 0);
         std::memset(want, 100, 64);
       }},
      {"inter",
       [](PlaneWriter& w, TestFrame& f, uint8_t* want) {
         w.inter(2, -8, 8, 0);  // +1 on the block 8 rows up and 2 to the right
         for (int i = 0; i < 64; ++i)
           want[i] = static_cast<uint8_t>(f.at(f.prev(0), 10 + i % 8, i / 8) + 1);
       }},
      {"residue",
       [](PlaneWriter& w, TestFrame& f, uint8_t* want) {
         w.type(4);
         w.value(PlaneWriter::kX, 0);
         w.value(PlaneWriter::kY, 0);
         w.bits(0, 7);  // limit 0: one change
         // One plane of step 1; heads 0 0 0; quad 0 opens, index 0 gets -1.
         w.bits(0, 3);
         w.bits(0b1000, 4);
         w.bits(0, 1);
         w.bits(1, 1);
         for (int i = 0; i < 64; ++i) want[i] = f.at(f.prev(0), 8 + i % 8, 8 + i / 8);
         want[0] = static_cast<uint8_t>(want[0] - 1);
       }},
      {"run",
       [](PlaneWriter& w, TestFrame&, uint8_t* want) {
         // Scan 5: the left half row by row, then the right half. Runs of 16
         // (one colour), 16 (own colours), 16 and 15 (one colour) leave one
         // position, which takes one more colour.
         static const uint8_t scan5[64] = {
             0,  1,  2,  3,  8,  9,  10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 32, 33, 34, 35, 40, 41,
             42, 43, 48, 49, 50, 51, 56, 57, 58, 59, 4,  5,  6,  7,  12, 13, 14, 15, 20, 21, 22, 23,
             28, 29, 30, 31, 36, 37, 38, 39, 44, 45, 46, 47, 52, 53, 54, 55, 60, 61, 62, 63};
         w.type(3);
         w.bits(5, 4);
         int at = 0;
         w.value(PlaneWriter::kRuns, 15);
         w.bits(1, 1);
         w.colour(0xA0);
         for (int k = 0; k < 16; ++k) want[scan5[at++]] = 0xA0;
         w.value(PlaneWriter::kRuns, 15);
         w.bits(0, 1);
         for (int k = 0; k < 16; ++k) {
           w.colour(static_cast<uint8_t>(k));
           want[scan5[at++]] = static_cast<uint8_t>(k);
         }
         for (int run : {16, 15}) {
           w.value(PlaneWriter::kRuns, run - 1);
           w.bits(1, 1);
           w.colour(0xB0);
           for (int k = 0; k < run; ++k) want[scan5[at++]] = 0xB0;
         }
         w.colour(0xC0);
         want[scan5[at++]] = 0xC0;
       }},
      {"run stopping early",
       [](PlaneWriter& w, TestFrame&, uint8_t* want) {
         // Scan 7 is row by row (odd rows reversed): runs of 16, 16, 16 and
         // 12 positions, then a run of 5 exceeds the 4 left and ends the fill.
         w.type(3);
         w.bits(7, 4);
         for (int run : {16, 16, 16, 12}) {
           w.value(PlaneWriter::kRuns, run - 1);
           w.bits(1, 1);
           w.colour(static_cast<uint8_t>(run));
         }
         w.value(PlaneWriter::kRuns, 4);
         static const uint8_t scan7[64] = {
             0,  1,  2,  3,  4,  5,  6,  7,  15, 14, 13, 12, 11, 10, 9,  8,  16, 17, 18, 19, 20, 21,
             22, 23, 31, 30, 29, 28, 27, 26, 25, 24, 32, 33, 34, 35, 36, 37, 38, 39, 47, 46, 45, 44,
             43, 42, 41, 40, 48, 49, 50, 51, 52, 53, 54, 55, 63, 62, 61, 60, 59, 58, 57, 56};
         for (int k = 0; k < 64; ++k) want[scan7[k]] = k < 48 ? 16 : k < 60 ? 12 : 0xEE;
       }},
      {"types 10 and up",
       [](PlaneWriter& w, TestFrame&, uint8_t* want) {
         w.type(11);
         std::memset(want, 0xEE, 64);
       }},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame f(32, 24);
    f.prepare();
    PlaneWriter w(32);
    uint8_t want[64];
    for (uint32_t by = 0; by < 3; ++by) {
      w.row();
      for (uint32_t bx = 0; bx < 4; ++bx) {
        if (bx == 1 && by == 1) {
          c.write(w, f, want);
        } else {
          w.fill(5);
        }
      }
    }
    decode_luma(f, w);
    expect_block(f, LUMO_PLANE_Y, 8, 8, want);
    // The blocks after it still decode in step with the stream.
    uint8_t fives[64];
    std::memset(fives, 5, 64);
    expect_block(f, LUMO_PLANE_Y, 16, 8, fives);
    expect_block(f, LUMO_PLANE_Y, 24, 16, fives);
  }
}

TEST(Gen1Plane, RunsTotalling64ReadNoExtraColour) {
  TestFrame f(16, 8);
  f.prepare();
  PlaneWriter w(16);
  w.row();
  w.type(3);
  w.bits(0, 4);
  for (uint8_t colour : {9, 9, 10, 10}) {
    w.value(PlaneWriter::kRuns, 15);
    w.bits(1, 1);
    w.colour(colour);
  }
  w.fill(11);
  decode_luma(f, w);
  uint8_t want[64];
  // Scan 0 runs down the columns: columns 0-3 first.
  for (int i = 0; i < 64; ++i) want[i] = (i % 8) < 4 ? 9 : 10;
  expect_block(f, LUMO_PLANE_Y, 0, 0, want);
  EXPECT_EQ(f.at(f.out(0), 8, 0), 11);
}

TEST(Gen1Plane, MotionBoundsAreOneLinearRange) {
  TestFrame f(16, 16);
  f.prepare();
  PlaneWriter w(16);
  w.row();
  w.motion(-1, 0);  // before the first pixel: untouched
  w.motion(1, 8);   // past the last block start: untouched
  w.row();
  w.motion(-1, 0);  // reads on from the end of the row above
  w.motion(0, -8);
  decode_luma(f, w);
  LumoPlane& out = f.out(0);
  LumoPlane& prev = f.prev(0);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(f.at(out, x, y), 0xEE);
    EXPECT_EQ(f.at(out, 0, 8 + y), f.at(prev, 15, 7 + y));
    for (uint32_t x = 1; x < 8; ++x) EXPECT_EQ(f.at(out, x, 8 + y), f.at(prev, x - 1, 8 + y));
    for (uint32_t x = 8; x < 16; ++x) EXPECT_EQ(f.at(out, x, 8 + y), f.at(prev, x, y));
  }
  // Out-of-range blocks still count as changed.
  EXPECT_EQ(f.map[0], 1);
}

TEST(Gen1Plane, YOffsetIsTakenAtTheXOffsetsIndex) {
  // Two x offsets but one y offset: the second motion block finds no y value
  // at its index and moves by (8, 0).
  TestFrame f(24, 16);
  f.prepare();
  PlaneWriter w(24);
  w.row();
  w.type(2);
  w.type(2);
  w.value(PlaneWriter::kX, 1);
  w.value(PlaneWriter::kX, 8);
  w.value(PlaneWriter::kY, 8);
  decode_luma(f, w);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(f.at(f.out(0), x, y), f.at(f.prev(0), x + 1, y + 8));
      EXPECT_EQ(f.at(f.out(0), 8 + x, y), f.at(f.prev(0), 16 + x, y));
    }
  }
}

TEST(Gen1Plane, OutOfRangeResidueAndInterReadNothingMore) {
  TestFrame f(24, 8);
  f.prepare();
  PlaneWriter w(24);
  w.row();
  w.type(4);  // residue to (-8, 0): out of range, no limit or residue bits
  w.value(PlaneWriter::kX, -8);
  w.value(PlaneWriter::kY, 0);
  w.type(7);  // inter to (0, -8): out of range
  w.value(PlaneWriter::kX, 0);
  w.value(PlaneWriter::kY, -8);
  w.intra(8, 0);  // its 8 inline bits come right after the refills
  decode_luma(f, w);
  EXPECT_EQ(f.at(f.out(0), 0, 0), 0xEE);
  EXPECT_EQ(f.at(f.out(0), 8, 0), 0xEE);
  EXPECT_EQ(f.at(f.out(0), 16, 0), 1);
}

TEST(Gen1Plane, ScaledSubTypes) {
  const uint8_t rows[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
  struct Case {
    const char* name;
    std::function<void(PlaneWriter&, uint8_t want[64])> write;
  };
  const Case cases[] = {
      {"fill",
       [](PlaneWriter& w, uint8_t* want) {
         w.value(PlaneWriter::kSubTypes, 6);
         w.colour(0x44);
         std::memset(want, 0x44, 64);
       }},
      {"pattern",
       [&](PlaneWriter& w, uint8_t* want) {
         w.value(PlaneWriter::kSubTypes, 8);
         w.colour(1);
         w.colour(2);
         for (uint8_t r : rows) w.value(PlaneWriter::kPatterns, r);
         for (int i = 0; i < 64; ++i) want[i] = (i / 8 == i % 8) ? 2 : 1;
       }},
      {"raw",
       [](PlaneWriter& w, uint8_t* want) {
         w.value(PlaneWriter::kSubTypes, 9);
         for (int i = 0; i < 64; ++i) w.colour(want[i] = static_cast<uint8_t>(255 - i));
       }},
      {"intra",
       [](PlaneWriter& w, uint8_t* want) {
         w.value(PlaneWriter::kSubTypes, 5);
         w.value(PlaneWriter::kIntraDc, 800);
         w.bits(0, 4);
         w.bits(0, 4);
         std::memset(want, 100, 64);
       }},
      {"run stopping early leaves squares unwritten",
       [](PlaneWriter& w, uint8_t* want) {
         w.value(PlaneWriter::kSubTypes, 3);
         w.bits(7, 4);
         uint8_t colour = 0x20;
         for (int run : {16, 16, 16, 12}) {
           w.value(PlaneWriter::kRuns, run - 1);
           w.bits(1, 1);
           w.colour(colour);
           colour = static_cast<uint8_t>(colour + 0x10);
         }
         w.value(PlaneWriter::kRuns, 4);  // a run of 5 with 4 left
         // Scan 7 goes row by row, odd rows right to left: rows 0-1 get 0x20,
         // 2-3 0x30, 4-5 0x40, row 6 and the right half of row 7 0x50.
         for (int i = 0; i < 64; ++i) want[i] = static_cast<uint8_t>(0x20 + 0x10 * (i / 16));
         for (int i = 56; i < 60; ++i) want[i] = 0xEE;
       }},
      {"other sub-types write nothing",
       [](PlaneWriter& w, uint8_t* want) {
         w.value(PlaneWriter::kSubTypes, 2);
         std::memset(want, 0xEE, 64);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame f(32, 16);
    f.prepare();
    PlaneWriter w(32);
    uint8_t want[64];
    w.row();
    w.fill(7);
    w.type(1);  // at x = 8: covers x 8..23, y 0..15
    c.write(w, want);
    w.fill(7);
    w.row();
    w.fill(7);
    w.type(1);  // the lower half: only marks and moves on by 16
    w.fill(7);
    decode_luma(f, w);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(f.at(f.out(0), 8 + x, y), want[(y / 2) * 8 + x / 2]) << x << "," << y;
      }
      EXPECT_EQ(f.at(f.out(0), 24, y), 7);
      EXPECT_EQ(f.at(f.out(0), 7, y), 7);
    }
    EXPECT_EQ(f.map[0], 1);
    EXPECT_EQ(f.map[1], 1);
  }
}

TEST(Gen1Plane, ScaledBlocksThatDoNotFit) {
  // 32x24: in the last block row (y = 16) a scaled block consumes its
  // sub-type, writes nothing and moves on by 8; at x = 24 fewer than 16
  // columns remain, so it takes no sub-type and moves on by 8.
  TestFrame f(32, 24);
  f.prepare();
  PlaneWriter w(32);
  w.row();
  for (int i = 0; i < 4; ++i) w.fill(1);
  w.row();
  for (int i = 0; i < 4; ++i) w.fill(2);
  w.row();
  w.type(1);
  w.value(PlaneWriter::kSubTypes, 6);
  w.fill(3);
  w.fill(4);
  w.type(1);
  decode_luma(f, w);
  EXPECT_EQ(f.at(f.out(0), 0, 16), 0xEE);
  EXPECT_EQ(f.at(f.out(0), 8, 16), 3);
  EXPECT_EQ(f.at(f.out(0), 16, 23), 4);
  EXPECT_EQ(f.at(f.out(0), 24, 16), 0xEE);
}

TEST(Gen1Plane, OldStreamsFoldColours) {
  TestFrame f(16, 8);
  f.prepare();
  PlaneWriter w(16, true);
  w.row();
  w.fill(200);
  w.fill(1);
  const std::vector<uint8_t> luma = w.finish();
  const std::vector<uint8_t> chroma = empty_plane(8, 8);
  f.decode(lumo::gen1::test::old_payload(luma, chroma, chroma), kDecodeOldBitstream);
  EXPECT_EQ(f.at(f.out(0), 0, 0), 200);
  EXPECT_EQ(f.at(f.out(0), 8, 0), 1);
}

TEST(Gen1ChangeMeasure, SkipsAndMarks) {
  {
    // Only skips, no map: every block counts, nothing changed.
    TestFrame f(32, 16);
    f.prepare();
    PlaneWriter y(32), c(16);
    for (int r = 0; r < 2; ++r) {
      y.row();
      for (int i = 0; i < 4; ++i) y.skip();
    }
    c.row();
    c.skip();
    c.skip();
    const auto cp = c.finish();
    EXPECT_EQ(f.decode(new_payload(y.finish(), cp, cp), 0, 0, false), 0u);
    EXPECT_EQ(f.at(f.out(0), 31, 15), f.at(f.prev(0), 31, 15));
  }
  {
    // A key frame of fills marks every map byte.
    TestFrame f(32, 16);
    PlaneWriter y(32), c(16);
    for (int r = 0; r < 2; ++r) {
      y.row();
      for (int i = 0; i < 4; ++i) y.fill(9);
    }
    c.row();
    c.fill(1);
    c.fill(2);
    const auto cp = c.finish();
    EXPECT_EQ(f.decode(new_payload(y.finish(), cp, cp), 0), 100u);
    EXPECT_EQ(f.map[0], 1);
    EXPECT_EQ(f.map[1], 1);
    EXPECT_EQ(f.map[2], 0);
  }
  {
    // Skips on areas already marked do not count: 4 of the 8 luma blocks
    // count, luma alone decoded.
    TestFrame f(32, 16);
    PlaneWriter y(32);
    y.row();
    y.fill(1);
    for (int i = 0; i < 3; ++i) y.skip();
    y.row();
    for (int i = 0; i < 4; ++i) y.skip();
    EXPECT_EQ(decode_luma(f, y, kDecodeSkipChroma), 50u);
    EXPECT_EQ(f.map[0], 1);
    EXPECT_EQ(f.map[1], 0);
  }
  {
    // Nothing decoded: 0, not a wrapped figure.
    TestFrame f(32, 16);
    PlaneWriter y(32);
    y.row();
    EXPECT_EQ(decode_luma(f, y, kDecodeSkipChroma | kDecodeSkipLuma), 0u);
  }
  {
    // An 8x8 picture has one luma block but 8x8 chroma planes: four times
    // their skips exceed it, which must not wrap either.
    TestFrame f(8, 8);
    PlaneWriter y(8), c(8);
    y.row();
    y.fill(1);
    c.row();
    c.skip();
    const auto cp = c.finish();
    EXPECT_EQ(f.decode(new_payload(y.finish(), cp, cp), kDecodeSkipLuma, 0, false), 0u);
  }
}

}  // namespace
