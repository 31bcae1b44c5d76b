// Code tables, descriptors, bundle refills and their limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/bit_reader.h"
#include "gen1/gen1_bundles.h"
#include "gen1/gen1_code_tables.h"
#include "gen1_stream_writer.h"

namespace {

using namespace lumo::gen1;
using lumo::gen1::test::BitWriter;

// Writes a bit string given in read order ("1011").
void put_string(BitWriter& w, const std::string& s) {
  for (char c : s) {
    if (c == '0' || c == '1') w.put_bit(c == '1');
  }
}

struct Reader {
  std::vector<uint8_t> bytes;
  lumo::BitReader r;
  explicit Reader(const BitWriter& w) : bytes(w.bytes()) {
    lumo::bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
  }
  uint32_t consumed() const {
    return static_cast<uint32_t>(bytes.size() * 8 - static_cast<size_t>(bits_left(r)));
  }
};

TEST(Gen1CodeTables, EveryTableIsACompletePrefixCodeOfTheStatedLengths) {
  const uint32_t longest[16] = {4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7};
  for (uint32_t t = 0; t < 16; ++t) {
    SCOPED_TRACE(t);
    double kraft = 0;
    uint32_t max_len = 0;
    for (uint32_t i = 0; i < 16; ++i) {
      const std::string cw = gen1_codeword(t, i);
      kraft += 1.0 / static_cast<double>(1u << cw.size());
      max_len = std::max<uint32_t>(max_len, static_cast<uint32_t>(cw.size()));
      // Followed by junk bits, the codeword still decodes to its index alone.
      BitWriter w;
      put_string(w, cw);
      w.put(0x5A5A, 16);
      Reader rd(w);
      EXPECT_EQ(gen1_read_code_index(rd.r, t), i);
      EXPECT_EQ(rd.consumed(), cw.size());
    }
    EXPECT_EQ(kraft, 1.0);
    EXPECT_EQ(max_len, longest[t]);
    EXPECT_EQ(gen1_code_table(t).max_length, longest[t]);
  }
}

TEST(Gen1CodeTables, Descriptors) {
  struct Case {
    const char* bits;  // read order
    uint8_t table;
    uint8_t order[16];
    uint32_t length;
  };
  const Case cases[] = {
      {"0000", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4},
      // t = 1, explicit list of three: 5 3 9.
      {"1000 1 010 1010 1100 1001", 1, {5, 3, 9, 0, 1, 2, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15}, 20},
      // t = 15, two merge passes.
      {"1111 0 10 01100111 00 11 00 101",
       15,
       {0, 1, 3, 2, 6, 7, 5, 4, 8, 9, 11, 10, 15, 13, 14, 12},
       24},
      // A repeated explicit value pushes the last one out.
      {"0100 1 100 1010 1010", 2, {5, 5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    BitWriter w;
    put_string(w, c.bits);
    Reader rd(w);
    Gen1Descriptor d;
    gen1_read_descriptor(rd.r, &d);
    EXPECT_EQ(d.table, c.table);
    EXPECT_EQ(0, std::memcmp(d.order, c.order, 16));
    EXPECT_EQ(rd.consumed(), c.length);
  }
}

Gen1Descriptor identity() {
  Gen1Descriptor d{};
  d.code = &gen1_code_table(0);
  for (uint8_t i = 0; i < 16; ++i) d.order[i] = i;
  return d;
}

template <typename T>
struct TestBundle {
  T storage[4096];
  Gen1Bundle<T> b;
  TestBundle(uint32_t width, uint32_t limit) {
    b.buffer = storage;
    b.count_width = width;
    b.count_limit = limit;
  }
  std::vector<int32_t> values() {
    std::vector<int32_t> out;
    while (b.has_value()) out.push_back(b.take());
    return out;
  }
};

TEST(Gen1Bundles, CountWidthsAndLimits) {
  const Gen1BundleSizes s = gen1_bundle_sizes(640);  // N = 80
  EXPECT_EQ(s.types_width, 10u);
  EXPECT_EQ(s.types_limit, 592u);
  EXPECT_EQ(s.sub_types_width, 10u);
  EXPECT_EQ(s.sub_types_limit, 560u);
  EXPECT_EQ(s.colours_width, 13u);
  EXPECT_EQ(s.colours_limit, 5632u);
  EXPECT_EQ(s.patterns_limit, 1152u);
  EXPECT_EQ(s.dc_limit, 592u);
  EXPECT_EQ(s.runs_width, 13u);
  EXPECT_EQ(s.runs_limit, 4352u);
  EXPECT_EQ(gen1_bundle_sizes(8).types_width, 10u);  // bits(512)
}

TEST(Gen1Bundles, BlockTypeRepeatsAndFills) {
  const Gen1Descriptor d = identity();
  {
    // Symbols 3, 12: 3 and four more 3s.
    BitWriter w;
    w.put(5, 9);
    w.put(0, 1);
    w.put(3, 4);
    w.put(12, 4);
    Reader rd(w);
    TestBundle<uint8_t> t(9, 512);
    gen1_refill_types(t.b, rd.r, d);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{3, 3, 3, 3, 3}));
  }
  {
    // A repeat of 8 with 3 values left ends the refill there.
    BitWriter w;
    w.put(4, 9);
    w.put(0, 1);
    w.put(7, 4);
    w.put(13, 4);
    Reader rd(w);
    TestBundle<uint8_t> t(9, 512);
    gen1_refill_types(t.b, rd.r, d);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{7}));
    EXPECT_FALSE(t.b.dead);
  }
  {
    // Fill: one 4-bit value for all; a non-empty bundle reads nothing more.
    BitWriter w;
    w.put(3, 9);
    w.put(1, 1);
    w.put(9, 4);
    Reader rd(w);
    TestBundle<uint8_t> t(9, 512);
    gen1_refill_types(t.b, rd.r, d);
    EXPECT_EQ(t.b.take(), 9);
    gen1_refill_types(t.b, rd.r, d);
    EXPECT_EQ(rd.consumed(), 14u);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{9, 9}));
  }
}

TEST(Gen1Bundles, InvalidCountsAndRunningOutKillTheBundle) {
  const Gen1Descriptor d = identity();
  // A count of 0 or above the limit kills the bundle at once.
  for (uint32_t count : {0u, 513u, 512u}) {
    SCOPED_TRACE(count);
    BitWriter w;
    w.put(count, 10);
    w.put(0, 1);
    for (uint32_t i = 0; i < count; ++i) w.put(i % 12, 4);
    Reader rd(w);
    TestBundle<uint8_t> t(10, 512);
    gen1_refill_types(t.b, rd.r, d);
    EXPECT_EQ(t.b.dead, count != 512);
    EXPECT_EQ(t.values().size(), count == 512 ? 512u : 0u);
  }
  {
    // A value that needs bits past the data end: dead, and the values of the
    // refill are dropped.
    BitWriter w;
    w.put(20, 10);
    w.put(0, 1);
    for (int i = 0; i < 5; ++i) w.put(1, 4);  // 31 bits in one word; 15 more symbols needed
    Reader rd(w);
    TestBundle<uint8_t> t(10, 512);
    gen1_refill_types(t.b, rd.r, d);
    EXPECT_TRUE(t.b.dead);
    EXPECT_EQ(t.b.take(), 0);
    // Dead stays dead: nothing is read again.
    const uint32_t used = rd.consumed();
    gen1_refill_types(t.b, rd.r, d);
    EXPECT_EQ(rd.consumed(), used);
  }
}

TEST(Gen1Bundles, ColoursUseTheContextOfTheLastHighNibble) {
  Gen1ColourCoder c;
  for (auto& h : c.high) h = identity();
  c.low = identity();
  // Context 0xA reverses the high nibbles.
  for (uint8_t i = 0; i < 16; ++i) c.high[0xA].order[i] = static_cast<uint8_t>(15 - i);
  BitWriter w;
  w.put(3, 13);
  w.put(0, 1);
  w.put(0xA, 4), w.put(0x1, 4);  // 0xA1, context becomes A
  w.put(0x2, 4), w.put(0x3, 4);  // high 15 - 2 = 0xD: 0xD3
  w.put(0x2, 4), w.put(0x4, 4);  // context D (identity): 0x24
  Reader rd(w);
  TestBundle<uint8_t> t(13, 5632);
  gen1_refill_colours(t.b, rd.r, c);
  EXPECT_EQ(t.values(), (std::vector<int32_t>{0xA1, 0xD3, 0x24}));
  EXPECT_EQ(c.context, 2u);
}

TEST(Gen1Bundles, OldColoursAreFoldedAround128) {
  const uint32_t coded[] = {0x00, 0x7F, 0x80, 0x81, 0xFF, 0x05};
  const int32_t stored[] = {128, 255, 128, 127, 1, 133};
  Gen1ColourCoder c;
  for (auto& h : c.high) h = identity();
  c.low = identity();
  c.old_mapping = true;
  BitWriter w;
  w.put(6, 13);
  w.put(0, 1);
  for (uint32_t v : coded) w.put(v >> 4, 4), w.put(v & 15, 4);
  Reader rd(w);
  TestBundle<uint8_t> t(13, 5632);
  gen1_refill_colours(t.b, rd.r, c);
  EXPECT_EQ(t.values(), std::vector<int32_t>(std::begin(stored), std::end(stored)));
}

TEST(Gen1Bundles, OffsetsAndPatterns) {
  const Gen1Descriptor d = identity();
  {
    BitWriter w;
    w.put(4, 9);
    w.put(0, 1);
    w.put(3, 4), w.put(1, 1);   // -3
    w.put(0, 4);                // 0, no sign bit
    w.put(15, 4), w.put(0, 1);  // +15
    w.put(7, 4), w.put(1, 1);   // -7
    Reader rd(w);
    TestBundle<int8_t> t(9, 512);
    gen1_refill_offsets(t.b, rd.r, d);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{-3, 0, 15, -7}));
    EXPECT_EQ(rd.consumed(), 9u + 1 + 5 + 4 + 5 + 5);
  }
  {
    BitWriter w;
    w.put(3, 9);
    w.put(1, 1);
    w.put(6, 4), w.put(1, 1);
    Reader rd(w);
    TestBundle<int8_t> t(9, 512);
    gen1_refill_offsets(t.b, rd.r, d);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{-6, -6, -6}));
  }
  {
    BitWriter w;
    w.put(2, 10);
    w.put(0x3, 4), w.put(0xC, 4);  // low nibble first
    w.put(0xF, 4), w.put(0x0, 4);
    Reader rd(w);
    TestBundle<uint8_t> t(10, 1152);
    gen1_refill_patterns(t.b, rd.r, d);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{0xC3, 0x0F}));
  }
}

TEST(Gen1Bundles, DcValuesInGroupsOfEight) {
  {
    // Intra: 11-bit start, a group of 8 with w = 0 (repeats), then 1 value
    // with w = 3.
    BitWriter w;
    w.put(10, 9);
    w.put(2000, 11);
    w.put(0, 4);
    w.put(3, 4), w.put(5, 3), w.put(1, 1);
    Reader rd(w);
    TestBundle<int16_t> t(9, 527);
    gen1_refill_dc(t.b, rd.r, true);
    std::vector<int32_t> want(9, 2000);
    want.push_back(1995);
    EXPECT_EQ(t.values(), want);
  }
  {
    // Inter: a zero start reads no sign bit; differences wrap as 16-bit.
    BitWriter w;
    w.put(3, 9);
    w.put(0, 10);
    w.put(15, 4);
    w.put(32767, 15), w.put(0, 1);
    w.put(2, 15), w.put(0, 1);
    Reader rd(w);
    TestBundle<int16_t> t(9, 527);
    gen1_refill_dc(t.b, rd.r, false);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 32767, -32767}));
    EXPECT_EQ(rd.consumed(), 9u + 10 + 4 + 16 + 16);
  }
}

}  // namespace
