// Bit-plane coefficients, residue, dequantiser sets and the inverse transform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/bit_reader.h"
#include "gen1/gen1_bundles.h"
#include "gen1/gen1_coefficients.h"
#include "gen1/gen1_idct.h"
#include "gen1/kernels/gen1_kernels.h"
#include "gen1_stream_writer.h"

namespace {

using namespace lumo::gen1;
using lumo::gen1::test::BitWriter;

struct Bits {
  std::vector<uint8_t> bytes;
  lumo::BitReader r;
  uint32_t written;
  explicit Bits(const std::string& s) {
    BitWriter w;
    for (char c : s) {
      if (c == '0' || c == '1') w.put_bit(c == '1');
    }
    written = w.bit_count();
    bytes = w.bytes();
    lumo::bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
  }
  uint32_t consumed() const {
    return static_cast<uint32_t>(bytes.size() * 8 - static_cast<size_t>(bits_left(r)));
  }
};

TEST(Gen1Coefficients, InternalOrderMapsAreInverse) {
  for (uint32_t p = 0; p < 64; ++p) EXPECT_EQ(kInternalToPosition[kPositionToInternal[p]], p);
  EXPECT_EQ(kPositionToInternal[2 * 8 + 2], 44);
  EXPECT_EQ(kPositionToInternal[7 * 8 + 7], 63);
}

TEST(Gen1Coefficients, NoPlanesKeepsOnlyTheDc) {
  Bits b("0000 1111");
  int16_t c[64];
  for (auto& v : c) v = 7;
  c[0] = 99;
  gen1_read_coefficients(c, b.r);
  EXPECT_EQ(b.consumed(), 4u);
  EXPECT_EQ(c[0], 99);
  for (int p = 1; p < 64; ++p) EXPECT_EQ(c[p], 0) << p;
}

TEST(Gen1Coefficients, SingleInTheTopPlane) {
  // P = 2; plane 2: heads 0 0 0, single 1 significant with value bits 1 0 (+3),
  // singles 2 and 3 not; plane 1: the five remaining entries not.
  Bits b("0100 000 1 10 0 0 00000");
  int16_t c[64] = {};
  gen1_read_coefficients(c, b.r);
  EXPECT_EQ(b.consumed(), b.written);
  EXPECT_EQ(c[1], 3);
  int nonzero = 0;
  for (int16_t v : c) nonzero += v != 0;
  EXPECT_EQ(nonzero, 1);
}

TEST(Gen1Coefficients, QuadsDeferAndSixteensSplit) {
  // Plane 2: head 4 significant; its quad: 4 now (bits 1 1: -3), 5 and 6
  // deferred, 7 now (bits 0 0: +2); the sixteen at 8 stays; the rest 0.
  // Plane 1: deferred 6 (value +1) then 5 (stays) lead the list; sixteen 8
  // splits and its quad 8 opens at once: 8 now (-1), 9 10 11 deferred; heads
  // and singles stay; appended quads 12 and 16 stay, quad 20: 20 now (+1).
  Bits b(
      "0100"
      "1 0 11 1 1 0 00 0 0 0 000"
      "1 0 0 1 1 0 1 1 1 1 0 0 000 0 0 1 0 0 1 1 1");
  int16_t c[64] = {};
  gen1_read_coefficients(c, b.r);
  EXPECT_EQ(b.consumed(), b.written);
  int16_t want[64] = {};
  want[0 * 8 + 2] = -3;  // internal 4
  want[1 * 8 + 3] = 2;   // internal 7
  want[1 * 8 + 2] = 1;   // internal 6
  want[0 * 8 + 4] = -1;  // internal 8
  want[2 * 8 + 6] = 1;   // internal 20
  for (int p = 0; p < 64; ++p) EXPECT_EQ(c[p], want[p]) << p;
}

TEST(Gen1Residue, LimitStopsAfterThatManyChangesPlusOne) {
  // One plane of step 1: heads not significant, quad 0 opens: 0 gets -1,
  // then 1 gets +1, then 2 gets -1.
  const std::string bits = "000 0 0 0 1 0 1 0 0 0 1";
  for (uint32_t limit : {0u, 1u, 2u}) {
    SCOPED_TRACE(limit);
    Bits b(bits);
    int8_t d[64];
    gen1_read_residue(b.r, limit, d);
    const int8_t want[3] = {-1, limit >= 1 ? int8_t{1} : int8_t{0},
                            limit >= 2 ? int8_t{-1} : int8_t{0}};
    EXPECT_EQ(d[0], want[0]);
    EXPECT_EQ(d[1], want[1]);
    EXPECT_EQ(d[2], want[2]);
  }
}

TEST(Gen1Residue, RefinementMovesAwayFromZeroInEightBits) {
  // Step 128: quad 0 opens, 0 gets +128 (-128 in 8 bits), 1 2 3 deferred.
  // Step 64: refining 0 moves -128 by -64, wrapping to 64; the limit of 1
  // ends the decode there.
  Bits b("111 0 0 0 1 0 0 1 1 1 1");
  int8_t d[64];
  gen1_read_residue(b.r, 1, d);
  EXPECT_EQ(b.consumed(), b.written);
  EXPECT_EQ(d[0], 64);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(d[i], 0);

  // Added to a block: position of internal index 0 is the top-left pixel.
  Bits b2("111 0 0 0 1 0 0 1 1 1 1");
  uint8_t src[8 * 8], dst[8 * 8];
  for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(200 + i);
  gen1_add_residue(dst, 8, b2.r, 1, src, 8);
  EXPECT_EQ(dst[0], static_cast<uint8_t>(200 + 64));
  EXPECT_EQ(0, std::memcmp(dst + 1, src + 1, 63));
}

TEST(Gen1Dequant, FactorsRoundThroughSinglePrecision) {
  EXPECT_EQ(gen1_intra_dequant(0)[1], 90901);
  for (uint32_t q = 0; q < 16; ++q) {
    EXPECT_EQ(gen1_intra_dequant(q)[0], gen1_inter_dequant(q)[0]);
  }
  EXPECT_EQ(gen1_intra_dequant(0)[0], 65536);
  EXPECT_EQ(gen1_inter_dequant(0)[0], 65536);
  EXPECT_EQ(gen1_intra_dequant(15)[0], 65536 * 44);
  EXPECT_EQ(gen1_inter_dequant(2)[63], 17148);
  // x.4933 in double is x.5 in single precision, which rounds up.
  EXPECT_EQ(gen1_intra_dequant(5)[4 * 8 + 1], 576654);
  EXPECT_EQ(gen1_intra_dequant(6)[6 * 8 + 0], 310344);
}

TEST(Gen1Idct, DcOnly) {
  struct Case {
    int16_t dc;
    uint8_t pixel;
  };
  // 800 -> 25600 per column -> 100; 8 -> 1; 2080 -> 260, stored as 4.
  const Case cases[] = {{800, 100}, {8, 1}, {2080, 4}, {-800, 156}};
  for (const Case& c : cases) {
    int16_t coef[64] = {};
    coef[0] = c.dc;
    uint8_t out[8 * 8];
    gen1_scalar_kernels().idct_bytes(out, coef, gen1_intra_dequant(0));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], c.pixel) << c.dc;
  }
}

TEST(Gen1Idct, FirstHorizontalCoefficient) {
  // Coefficient (0,1) = 100 with intra set 0: (100 * 90901) >> 11 = 4438 in
  // every row of column 1; the row pass gives these results.
  int16_t coef[64] = {};
  coef[1] = 100;
  int32_t v[64];
  gen1_idct(coef, gen1_intra_dequant(0), v);
  const int32_t row[8] = {17, 15, 10, 3, -3, -10, -15, -17};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(v[y * 8 + x], row[x]) << x << "," << y;
  }
}

TEST(Gen1Idct, AddingWrapsWithTheSource) {
  int16_t coef[64] = {};
  coef[0] = 800;
  coef[1] = 100;
  int32_t vi[64];
  gen1_idct(coef, gen1_inter_dequant(3), vi);
  uint8_t src[8 * 8], dst[8 * 8];
  for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(250 - i);
  gen1_scalar_kernels().idct_add(dst, 8, coef, gen1_inter_dequant(3), src, 8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(dst[i], static_cast<uint8_t>(src[i] + vi[i]));
}

}  // namespace
