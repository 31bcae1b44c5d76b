// The variable-length codes: worked examples, every code path of the
// Exp-Golomb reader, the magnitude codes' ranges and the run-length bit array.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bit_writer.h"
#include "gen2/bit_cache.h"
#include "gen2/code_primitives.h"
#include "gen2/prefix_tables.h"

namespace lumo::gen2::test {
namespace {

TEST(Gen2Golomb, WorkedExamplesAndEscape) {
  struct Case {
    std::string bits;
    int32_t value;
  };
  const Case cases[] = {{"1", 0},      {"010", -1},  {"011", 1},
                        {"00100", -2}, {"00110", 2}, {std::string(32, '0'), -32768}};
  for (const Case& c : cases) {
    BitWriter w;
    w.code(c.bits).code("1");  // a trailing bit that must not be consumed
    TestReader r(w);
    EXPECT_EQ(read_signed_golomb(r.reader), c.value) << c.bits;
    EXPECT_EQ(r.consumed(), c.bits.size()) << c.bits;
  }
  BitWriter w;
  w.put(0, 16).put(1, 16);
  TestReader r(w);
  EXPECT_EQ(read_signed_golomb(r.reader), 32768);
}

// Every prefix length 0..15 (table, 16-bit and generic paths) at every
// alignment against a word boundary.
TEST(Gen2Golomb, EveryLengthAtEveryAlignment) {
  for (uint32_t k = 0; k < 16; ++k) {
    for (uint32_t shift = 0; shift < 32; shift += 5) {
      const uint32_t i = (0x5A5Au * (k + 1)) & ((1u << k) - 1u);
      const uint32_t W = (1u << k) - 1u + i;
      BitWriter w;
      w.put(0x3FFu, shift % 11).put(0, k).put_bit(1).put(i, k).put(0x2Au, 7);
      TestReader r(w);
      skip_bits(r.reader, shift % 11);
      const int32_t expected =
          (W & 1) ? -static_cast<int32_t>((W + 1) / 2) : static_cast<int32_t>(W / 2);
      EXPECT_EQ(read_signed_golomb(r.reader), expected) << "k " << k;
      EXPECT_EQ(read_bits(r.reader, 7), 0x2Au) << "k " << k;
    }
  }
}

TEST(Gen2Magnitudes, AcAndDcRanges) {
  {
    BitWriter w;
    w.code("0").code("1110").code("1");
    TestReader r(w);
    EXPECT_EQ(read_ac_magnitude(r.reader), 1u);
    EXPECT_EQ(read_ac_magnitude(r.reader), 5u);
  }
  {
    // Eleven ones: the twelfth bit is consumed whatever it is, then 9 bits.
    BitWriter w;
    w.put(0x7FF, 11).put_bit(1).put(511, 9).put(0x7FF, 11).put_bit(0).put(0, 9);
    TestReader r(w);
    EXPECT_EQ(read_ac_magnitude(r.reader), 1025u);
    EXPECT_EQ(read_ac_magnitude(r.reader), 514u);
    EXPECT_EQ(r.consumed(), w.size());
  }
  {
    BitWriter w;
    w.code("0").code("1110").code("11110").put(1, 1).put(0x7FF, 11).put_bit(1).put(511, 8);
    TestReader r(w);
    EXPECT_EQ(read_dc_magnitude(r.reader), 0u);
    EXPECT_EQ(read_dc_magnitude(r.reader), 3u);
    EXPECT_EQ(read_dc_magnitude(r.reader), 5u);
    EXPECT_EQ(read_dc_magnitude(r.reader), 513u);
    EXPECT_EQ(r.consumed(), w.size());
  }
}

std::vector<uint32_t> array_bits(const uint8_t* a, uint32_t n) {
  std::vector<uint32_t> v;
  for (uint32_t j = 0; j <= n; ++j) v.push_back((a[j / 8] >> (j % 8)) & 1u);
  return v;
}

std::vector<uint32_t> full_run_then_ones() {
  std::vector<uint32_t> v(39, 0);
  v.push_back(1);
  v.push_back(1);
  return v;
}

TEST(Gen2BitArray, ModesAndTokens) {
  struct Case {
    const char* name;
    std::string bits;
    uint32_t n;
    std::vector<uint32_t> expected;  // array bits 0..n
  };
  const Case cases[] = {
      {"raw",
       "0"
       "101",
       3,
       {0, 1, 0, 1}},
      // f = 2, minimum 4 >= 3 remaining: the run fills without a length.
      {"short array run",
       "1"
       "1"
       "1",
       3,
       {0, 1, 1, 1}},
      // 20 bits: run of value 1, f = 5, minimum 7 + m = 2 -> 9 (short run);
      // next run flips to 0 with minimum f + 1 = 5 (11 left: f = 4) + m = 0.
      // The third run flips back to 1 and takes the 6 bits left exactly.
      {"short run then flipped runs",
       "1"
       "1"
       "1"
       "01000"
       "1"
       "0000"
       "1"
       "1000",
       20,
       {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
      // Literal: value, then 4 raw bits; with 2 bits left the group's first
      // bit leaves 1, which is copied raw.
      {"literal groups",
       "1"
       "0"
       "1"
       "0110"
       "0"
       "0"
       "0000"
       "0"
       "1"
       "0",
       12,
       {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
      // A coded run longer than what is left stops at the array's end.
      {"run past the end",
       "1"
       "1"
       "0"
       "11111",
       20, std::vector<uint32_t>(21, 0)},
      // A full run (m = 2^f - 1) is followed by a run with its own value bit.
      {"full run",
       "1"
       "1"
       "0"
       "11111"
       "1"
       "1",
       40, full_run_then_ones()},
  };
  for (const Case& c : cases) {
    BitWriter w;
    w.code(c.bits);
    TestReader r(w);
    uint8_t out[8] = {};
    read_bit_array(r.reader, c.n, out);
    EXPECT_EQ(array_bits(out, c.n), c.expected) << c.name;
    EXPECT_EQ(r.consumed(), c.bits.size()) << c.name;
  }
}

// Every code of every table decodes to its symbol and length, whatever follows.
TEST(Gen2PrefixTables, EveryCodeDecodes) {
  struct Table {
    const uint8_t* table;
    uint32_t peek;
    std::vector<std::string> codes;
  };
  const Table tables[] = {
      {kIntRunFirst.data(),
       8,
       {"1", "001", "0000", "0001", "01000", "0100110", "01010", "010010", "0101110", "01011110",
        "01011111", "0100111", "011", "010110"}},
      {kIntRunSecond.data(),
       9,
       {"1", "000", "0010", "001101000", "001101100", "0011000", "0011001", "001101010", "00110111",
        "001101001", "001101101", "001101011", "01", "00111"}},
      {kFloatLevelFirst.data(),
       9,
       {"010100", "1", "001", "0001", "011", "0000", "0100", "01011", "0101010", "010101101",
        "010101111", "010101100", "010101110"}},
      {kFloatLevelSecond.data(),
       9,
       {"001", "1", "01", "0000", "00010", "000110", "00011111", "000111101", "000111001",
        "000111000", "000111011", "000111100", "000111010"}},
      {kFloatRunFirst.data(),
       9,
       {"0", "100", "1100", "1110", "11111", "1101100", "111100", "111101", "11011010", "110110110",
        "110110111", "110111", "101", "11010"}},
      {kFloatRunSecond.data(),
       9,
       {"0", "100", "1011", "10101", "1010001", "10100001", "10100101", "101001101", "101001100",
        "101001111", "101001110", "10100100", "11", "10100000"}},
  };
  for (const Table& t : tables) {
    for (uint32_t sym = 0; sym < t.codes.size(); ++sym) {
      for (uint32_t tail : {0u, 0x1FFu}) {
        BitWriter w;
        w.code(t.codes[sym]).put(tail, 9);
        TestReader r(w);
        EXPECT_EQ(read_prefix_symbol(r.reader, t.table, t.peek), sym) << t.codes[sym];
        EXPECT_EQ(r.consumed(), t.codes[sym].size()) << t.codes[sym];
      }
    }
  }
}

// The 64-bit window reads the same bits as the reader, over the end of the
// data too, and hands back a reader that goes on exactly where plain reads
// would: synced at every offset within a word and with a word held unread.
TEST(Gen2BitCache, ReadsAndSyncsLikeTheReader) {
  std::mt19937 rng(7);
  for (uint32_t size : {0u, 3u, 9u, 40u}) {
    std::vector<uint8_t> data(size);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (int trial = 0; trial < 200; ++trial) {
      BitReader plain, cached;
      bit_reader_init(plain, data.data(), data.data() + data.size());
      bit_reader_init(cached, data.data(), data.data() + data.size());
      const uint32_t lead = rng() % 40;  // the reader's state when the window opens
      for (uint32_t i = 0; i < lead; ++i) EXPECT_EQ(read_bit(cached), read_bit(plain));
      const int reads = static_cast<int>(rng() % 12);
      {
        BitCache c(cached);
        for (int i = 0; i < reads; ++i) {
          c.refill();
          const uint32_t n = 1 + rng() % 22;
          ASSERT_EQ(c.take(n), read_bits(plain, n)) << "size " << size << " trial " << trial;
        }
        c.sync();
      }
      EXPECT_EQ(cached.bit_count, plain.bit_count);
      EXPECT_EQ(cached.bit_buffer, plain.bit_buffer);
      EXPECT_EQ(cached.next_word, plain.next_word);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(read_bits(cached, 17), read_bits(plain, 17));
    }
  }
}

}  // namespace
}  // namespace lumo::gen2::test
