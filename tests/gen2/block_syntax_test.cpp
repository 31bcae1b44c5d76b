// Block data syntax of both modes: patterns, DC values and prediction, AC
// runs, and the single-precision pieces with the worked examples.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bit_writer.h"
#include "gen2/block_decoding.h"
#include "gen2/code_primitives.h"
#include "gen2/coefficient_tables.h"
#include "gen2/prefix_tables.h"

namespace lumo::gen2::test {
namespace {

TEST(Gen2IntPatterns, LumaAndChroma) {
  {
    // 12 blocks coded before: base 0xFFFF, e = 4; "1" gives v = 0.
    BitWriter w;
    w.code("1").code("0");
    TestReader r(w);
    EXPECT_EQ(read_luma_pattern_int(r.reader, 0x0FFF), 0xFFFFu);
  }
  {
    BitWriter w;
    w.code("0").put(0x1234, 16).code("1");
    TestReader r(w);
    EXPECT_EQ(read_luma_pattern_int(r.reader, 0x0FFF), 0xEDCBEDCBu);
  }
  {
    // Few coded before (e <= 3): nibble by nibble.
    BitWriter w;
    w.code("0").code("1").code("0").put(5, 4).code("1").code("1").code("0");
    TestReader r(w);
    EXPECT_EQ(read_luma_pattern_int(r.reader, 0x0003), 0x0050u);
    EXPECT_EQ(r.consumed(), w.size());
  }
  {
    // Chroma "1" keeps the previous table bits 16-19.
    BitWriter w;
    w.code("1");
    TestReader r(w);
    EXPECT_EQ(read_chroma_pattern_int(r.reader, 0x000A0003), 0x000A000Fu);
  }
}

TEST(Gen2IntDc, StepOfLowQuantizersIsTheStepOf8) {
  BitWriter w;
  w.code("1").code("10").code("0").code("0").code("10").code("1").code("0");
  TestReader r(w);
  int32_t out[4];
  read_dc_residuals_int(r.reader, 4, 4, out);
  EXPECT_EQ(out[0], 4);  // (4096 + 512) >> 10, positive
  EXPECT_EQ(out[1], 0);  // magnitude 0: no sign
  EXPECT_EQ(out[2], -4);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(r.consumed(), w.size());
}

TEST(Gen2IntAc, RunOfSevenAndEnd) {
  // Second table: run-of-seven "00111", then seven levels of magnitude 1
  // without further symbols, then end "01".
  BitWriter w;
  w.code("00111");
  for (int i = 0; i < 7; ++i) w.code("0").code(i % 2 ? "1" : "0");
  w.code("01");
  TestReader r(w);
  int16_t coeffs[64] = {};
  uint32_t last = 99;
  const uint32_t q = 8;  // row 0, shift 2
  EXPECT_EQ(read_ac_block_int(r.reader, false, q, kInterDequant, coeffs, &last), 7u);
  EXPECT_EQ(last, 7u);
  EXPECT_EQ(r.consumed(), w.size());
  for (uint32_t pos = 1; pos <= 7; ++pos) {
    const int32_t m = kInterDequant[0][kIntScan[pos]];
    const int32_t v = ((pos % 2 ? 1 : -1) * m * 4 + 64) >> 7;
    EXPECT_EQ(coeffs[kIntScan[pos]], v) << pos;
  }
  // A block ending at once has no coefficients and last position 0.
  BitWriter e;
  e.code("011");
  TestReader re(e);
  EXPECT_EQ(read_ac_block_int(re.reader, true, q, kInterDequant, coeffs, &last), 0u);
  EXPECT_EQ(last, 0u);
}

TEST(Gen2IntDc, ReadsWhatTheMagnitudeCodeReads) {
  // Random streams (short and long magnitudes alike) against the residuals
  // read with the plain magnitude code and sign bit.
  std::mt19937 rng(11);
  for (int n = 0; n < 3000; ++n) {
    BitWriter w;
    w.code("1");
    for (int i = 0; i < 16; ++i) {
      const uint32_t u = rng() % 3 == 0 ? rng() % 12 : rng() % 4;
      for (uint32_t k = 0; k < u; ++k) w.code("1");
      w.put(rng(), u == 11 ? 1 : 0);
      if (u < 11) w.code("0");
      w.put(rng(), 12);
    }
    const uint32_t q = static_cast<uint32_t>(n % 37), count = n % 2 ? 16 : 4;
    TestReader fast(w), plain(w);
    int32_t got[16], want[16];
    ASSERT_TRUE(read_dc_residuals_int(fast.reader, q, count, got));
    ASSERT_EQ(read_bit(plain.reader), 1u);
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t m = read_dc_magnitude(plain.reader);
      const int32_t v = static_cast<int32_t>((kIntDcStep[q < 8 ? 8 : q] * m + 512) >> 10);
      want[i] = m != 0 && read_bit(plain.reader) ? -v : v;
      ASSERT_EQ(got[i], want[i]) << n << " block " << i;
    }
    ASSERT_EQ(fast.consumed(), plain.consumed()) << n;
  }
}

// One block read symbol by symbol with the plain reader, as the rules say.
uint32_t read_ac_block_plainly(BitReader& r, bool first_table, uint32_t q, int16_t* coeffs,
                               uint32_t* last) {
  const uint8_t* table = first_table ? kIntRunFirst.data() : kIntRunSecond.data();
  uint32_t pos = 1, pending = 0, count = 0;
  *last = 0;
  while (pos < 64) {
    pending = pending > 0 ? pending - 1 : 0;
    if (pending == 0) {
      const uint32_t sym = read_prefix_symbol(r, table, first_table ? 8 : 9);
      if (sym == kRunEnd) break;
      if (sym == kRunSeven) {
        pending = 7;
      } else {
        pos += sym == kRunEscape ? read_bits(r, 6) : sym;
      }
      if (pos > 63) break;
    }
    const int32_t m = static_cast<int32_t>(read_ac_magnitude(r));
    const int32_t level = read_bit(r) ? -m : m;
    const uint32_t index = kIntScan[pos];
    const uint32_t v =
        (static_cast<uint32_t>(level * kInterDequant[q & 3][index]) << (q >> 2)) + 64;
    coeffs[index] = static_cast<int16_t>(static_cast<int32_t>(v) >> 7);
    *last = pos++;
    ++count;
  }
  return count;
}

TEST(Gen2IntAc, ReadsWhatTheSymbolBySymbolRulesRead) {
  // Streams of short codes, where several steps are read at once, in both
  // tables; and blocks that fill position 63 right before an end code,
  // which must stay unread.
  std::mt19937 rng(7);
  const char* pieces[2][6] = {{"1", "001", "011", "0000", "010110", "0100111"},
                              {"1", "000", "01", "0010", "00111", "001101011"}};
  const char* levels[] = {"00", "01", "100", "101", "1100", "11101", "1111110101"};
  std::vector<BitWriter> streams;
  for (int n = 0; n < 4000; ++n) {
    const bool first = n % 2 == 0;
    BitWriter w;
    const uint32_t symbols = 1 + rng() % 40;
    for (uint32_t i = 0; i < symbols; ++i) {
      w.code(pieces[first ? 0 : 1][rng() % 6]);
      w.code(levels[rng() % 7]);
      if (rng() % 4 == 0) w.put(rng(), rng() % 8);
    }
    w.put(rng(), 32);
    streams.push_back(w);
  }
  for (const bool first : {true, false}) {
    // Eight sevens (positions 1 to 56), then run-0 levels up to 63, then end.
    BitWriter w;
    for (int i = 0; i < 8; ++i) {
      w.code(first ? "010110" : "00111");
      for (int k = 0; k < 7; ++k) w.code("01");
    }
    for (int pos = 57; pos <= 63; ++pos) w.code("1").code("00");
    w.code(first ? "011" : "01").code(first ? "011" : "01");
    streams.push_back(w);
    streams.push_back(w);  // the first table for the second and vice versa
  }
  for (size_t n = 0; n < streams.size(); ++n) {
    const bool first = n % 2 == 0;
    const uint32_t q = static_cast<uint32_t>(n % 37);
    TestReader fast(streams[n]), plain(streams[n]);
    int16_t got[64] = {}, want[64] = {};
    uint32_t got_last = 99, want_last = 98;
    const uint32_t got_count =
        read_ac_block_int(fast.reader, first, q, kInterDequant, got, &got_last);
    const uint32_t want_count = read_ac_block_plainly(plain.reader, first, q, want, &want_last);
    ASSERT_EQ(got_count, want_count) << n;
    ASSERT_EQ(got_last, want_last) << n;
    ASSERT_EQ(fast.consumed(), plain.consumed()) << n;
    ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << n;
  }
}

TEST(Gen2DcPrediction, TopLeftIntraAndNeighbourRule) {
  const int32_t zero[16] = {};
  int32_t dc[16];
  predict_dc(zero, kPlaneY, DcContext{}, 1024, true, dc);
  for (int32_t v : dc) EXPECT_EQ(v, 1024);
  // With both neighbours: clamp(L + T - D, min, max).
  DcContext ctx;
  ctx.has_left = ctx.has_above = true;
  ctx.left[0] = 100;
  ctx.above[0] = 300;
  ctx.above_left = 250;
  predict_dc(zero, kPlaneU, ctx, 1024, true, dc);
  EXPECT_EQ(dc[0], 150);
  ctx.above_left = 50;  // 350 is above max(100, 300, 50)
  predict_dc(zero, kPlaneU, ctx, 1024, true, dc);
  EXPECT_EQ(dc[0], 300);
  // Residual planes clamp to -1023..1023.
  const int32_t big[4] = {5000, 0, 0, 0};
  predict_dc(big, kPlaneV, DcContext{}, 0, false, dc);
  EXPECT_EQ(dc[0], 1023);
}

TEST(Gen2FloatPatterns, LumaAndChroma) {
  {
    // "11": previous pattern unchanged.
    BitWriter w;
    w.code("11");
    TestReader r(w);
    EXPECT_EQ(read_luma_pattern_float(r.reader, 0x12345678), 0x12345678u);
  }
  {
    // Nibbles: new 0x3, repeat, new 0x1, repeat. High: h starts at bits
    // 20-23 of P (0xF); nibble 0x3 has 2 bits: "1" keeps h -> 3; next 0x3:
    // "0" then a bit per set bit: "1","0" -> 1; nibble 0x1: one bit "1" -> 1;
    // last 0x1: "0" -> 0.
    BitWriter w;
    w.code("0").code("0").put(3, 4).code("1").code("0").put(1, 4).code("1");
    w.code("1").code("0").code("10").code("1").code("0");
    TestReader r(w);
    EXPECT_EQ(read_luma_pattern_float(r.reader, 0x00F00000), 0x01131133u);
    EXPECT_EQ(r.consumed(), w.size());
  }
  {
    // Chroma "10": n from P, two bits set, "1" takes P's high bits under n.
    BitWriter w;
    w.code("10").code("1");
    TestReader r(w);
    EXPECT_EQ(read_chroma_pattern_float(r.reader, 0x000F0006), 0x00060006u);
  }
}

TEST(Gen2FloatDc, StartValueWorkedExample) {
  // Intra luma, top-left macroblock of a slice, q = 0 (B = 2): pattern "11"
  // (unchanged, empty), no quantizer change, w = 3 with all residuals 0,
  // then the start value: e = 4, 6 bits x = 5, sign 0.
  BitWriter w;
  w.code("11").code("1").put(3, 3).put(0, 3 * 16).put(5, 6).put_bit(0);
  TestReader r(w);
  uint8_t q = 0;
  uint32_t pattern = 0;
  int32_t dc_array[16];
  uint16_t words[16];
  decode_intra_plane_float(kernel_table(), r.reader, kPlaneY, &q, dc_array, DcContext{}, &pattern,
                           words, nullptr, 0, MB_PICTURE_TOP | MB_LEFT_EDGE);
  EXPECT_EQ(r.consumed(), w.size());
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(dc_array[k], 1184) << k;
    EXPECT_EQ(words[k], 0xE000u | 1184u) << k;  // flat intra blocks
  }
}

TEST(Gen2FloatDc, DcOnlyContributions) {
  const int32_t dc[] = {4, 5, 12, 20, -4, -12, -20};
  const int32_t expected[] = {0, 1, 1, 3, 0, -1, -2};
  for (size_t i = 0; i < std::size(dc); ++i)
    EXPECT_EQ(dc_contribution(dc[i]), expected[i]) << dc[i];
}

TEST(Gen2FloatTransform, DcOnlyBlockInsideAQuarter) {
  int32_t levels[64 * 4] = {};
  levels[4 * 1 + 1] = 3;  // block 1 has an AC level; block 0 only its DC
  const int32_t dc[4] = {1016, 0, 0, 0};
  int16_t out[4][64];
  float_inverse_transform(levels, 5, kFloatIntraLumaMatrix, dc, out);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[0][i], 127) << i;
  bool varies = false;
  for (int i = 1; i < 64; ++i) varies |= out[1][i] != out[1][0];
  EXPECT_TRUE(varies);
}

}  // namespace
}  // namespace lumo::gen2::test
