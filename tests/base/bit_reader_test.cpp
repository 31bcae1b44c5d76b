#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/bit_reader.h"

namespace {

using lumo::BitReader;

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  std::vector<uint8_t> out;
  for (uint32_t w : ws) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return out;
}

TEST(BitReader, LeastSignificantBitFirstAcrossWords) {
  auto data = words({0x89ABCDEFu, 0x01234567u});
  BitReader r;
  lumo::bit_reader_init(r, data.data(), data.data() + data.size());
  EXPECT_EQ(lumo::read_bits(r, 3), 0x7u);  // 0xF low bits
  EXPECT_EQ(r.bit_count, 29u);
  r.bit_count = 3;  // as in: reading 16 bits with 3 left in the buffer
  r.bit_buffer = 0x5;
  EXPECT_EQ(lumo::read_bits(r, 16), 0x5u | ((0x4567u << 3) & 0xFFFFu));
  EXPECT_EQ(r.bit_count, 19u);
}

TEST(BitReader, ReadBitLoadsAWordWhenEmpty) {
  auto data = words({0x00000001u});
  BitReader r;
  lumo::bit_reader_init(r, data.data(), data.data() + data.size());
  EXPECT_EQ(lumo::read_bit(r), 1u);
  EXPECT_EQ(r.bit_count, 31u);
}

TEST(BitReader, FullWordReadsAndAlignment) {
  auto data = words({0xDEADBEEFu, 0x12345678u, 0xCAFEF00Du});
  BitReader r;
  lumo::bit_reader_init(r, data.data(), data.data() + data.size());
  EXPECT_EQ(lumo::read_bits(r, 32), 0xDEADBEEFu);
  EXPECT_EQ(r.bit_count, 0u);
  lumo::align_to_word(r);  // nothing to skip at a word boundary
  EXPECT_EQ(lumo::read_bits(r, 4), 0x8u);
  lumo::align_to_word(r);
  EXPECT_EQ(lumo::read_bits(r, 32), 0xCAFEF00Du);
}

TEST(BitReader, PeekDoesNotConsume) {
  auto data = words({0xFFFF0000u, 0x0000ABCDu});
  BitReader r;
  lumo::bit_reader_init(r, data.data(), data.data() + data.size());
  lumo::read_bits(r, 24);
  EXPECT_EQ(lumo::peek_bits(r, 16), 0xCDFFu);
  EXPECT_EQ(r.bit_count, 8u);
  lumo::skip_bits(r, 12);
  EXPECT_EQ(lumo::read_bits(r, 8), 0xBCu);
}

TEST(BitReader, NothingAtOrBeyondTheEndIsRead) {
  // A record of 6 bytes: the second word is only half inside and reads its
  // missing bytes as zero; every word after reads as zero.
  std::vector<uint8_t> data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xEE, 0xEE};
  BitReader r;
  lumo::bit_reader_init(r, data.data(), data.data() + 6);
  EXPECT_EQ(lumo::read_bits(r, 32), 0x44332211u);
  EXPECT_EQ(lumo::peek_bits(r, 16), 0x6655u);
  EXPECT_EQ(lumo::read_bits(r, 32), 0x00006655u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(lumo::read_bits(r, 32), 0u);
}

}  // namespace
