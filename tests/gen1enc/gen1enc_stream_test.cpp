// The writing primitives against the decoder's readers.
#include <gtest/gtest.h>

#include <random>

#include "base/bit_reader.h"
#include "gen1enc/bit_writer.h"

namespace lumo::gen1enc {
namespace {

// Writes 5000 fields of random width 1 to 32 from a fixed seed, then reads them back in order with
// the decoder's bit reader.
TEST(Gen1EncBitWriter, FieldsReadBackInOrder) {
  std::mt19937 rng(7);
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  BitWriter w;
  for (int k = 0; k < 5000; ++k) {
    const uint32_t n = 1 + rng() % 32;
    // A 32-bit field takes a whole random word, because the mask expression 1u << 32 is not
    // defined for a 32-bit shift.
    const uint32_t v = n == 32 ? rng() : rng() & ((1u << n) - 1);
    fields.push_back({v, n});
    w.put(v, n);
  }
  const std::vector<uint8_t> bytes = w.bytes();
  // Output is padded to whole 32-bit words: for example 33 bits give (33 + 31) / 32 * 4 = 8 bytes.
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(bytes.size(), (w.bit_count() + 31) / 32 * 4);
  BitReader r;
  bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
  for (const auto& [v, n] : fields) ASSERT_EQ(read_bits(r, n), v);
}

}  // namespace
}  // namespace lumo::gen1enc
