// The writing primitives against the decoder's readers.
#include <gtest/gtest.h>

#include <random>

#include "base/bit_reader.h"
#include "encoder/common/bit_writer.h"

namespace lumo::enc::gen1 {
namespace {

TEST(Gen1EncBitWriter, FieldsReadBackInOrder) {
  std::mt19937 rng(7);
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  BitWriter w;
  for (int k = 0; k < 5000; ++k) {
    // Widths run from 1 to 32 bits.
    const uint32_t n = 1 + rng() % 32;
    // At 32 bits the mask would need a shift by 32, so the whole random word is used instead.
    const uint32_t v = n == 32 ? rng() : rng() & ((1u << n) - 1);
    fields.push_back({v, n});
    w.put_bits(v, n);
  }
  const std::vector<uint8_t> bytes = w.bytes();
  // The output is padded to whole 32-bit words: 33 bits give (33 + 31) / 32 * 4 = 8 bytes.
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(bytes.size(), (w.bit_count() + 31) / 32 * 4);
  BitReader r;
  bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
  // Fields are read back with the same widths in the order they were put, so any slip in packing
  // shows as a mismatch here.
  for (const auto& [v, n] : fields) ASSERT_EQ(read_bits(r, n), v);
}

}  // namespace
}  // namespace lumo::enc::gen1

#include "gen1/gen1_code_tables.h"
#include "gen1/gen1_coefficients.h"
#include "encoder/gen1/descriptor.h"
#include "encoder/gen1/plane_coding.h"

namespace lumo::enc::gen1 {
namespace {

// Symbol streams of different shapes: the chosen descriptor and its symbols
// must read back through the decoder's descriptor reader.
TEST(Gen1EncDescriptor, ChosenDescriptorsReadBack) {
  std::mt19937 rng(11);
  // A zero weight means that symbol never occurs in the stream.
  const std::vector<std::vector<uint32_t>> weights = {
      {1},                                                                 // one symbol
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},                    // only the last
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},                    // flat: identity is best
      {50, 20, 10, 5, 3, 2, 1, 1},                                         // falling
      {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597},  // rising: full reorder
      {0, 9, 0, 7, 0, 30, 0, 2, 0, 1, 0, 0, 0, 40, 0, 3},
  };
  for (const auto& wt : weights) {
    std::vector<uint32_t> symbols;
    SymbolCounts counts{};
    // Each index is picked with probability proportional to its weight.
    std::discrete_distribution<uint32_t> pick(wt.begin(), wt.end());
    for (int k = 0; k < 400; ++k) {
      const uint32_t s = pick(rng);
      symbols.push_back(s);
      ++counts[s];
    }
    const Descriptor d = choose_descriptor(counts);
    BitWriter w;
    write_descriptor(w, d);
    // The bound below adds descriptor_bits, so it must equal exactly what write_descriptor emits.
    EXPECT_EQ(w.bit_count(), descriptor_bits(d));
    uint64_t payload = 0;
    for (uint32_t s : symbols) {
      d.put_symbol(w, s);
      payload += d.symbol_bits(s);
    }
    // With 400 symbols the bound is 1604 bits.
    EXPECT_LE(payload + descriptor_bits(d), 4 + 4 * symbols.size());  // never worse than plain
    const auto bytes = w.bytes();
    BitReader r;
    bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
    lumo::gen1::Gen1Descriptor got;
    lumo::gen1::gen1_read_descriptor(r, &got);
    // The table must come back whole before any symbol can decode through it.
    EXPECT_EQ(got.table, d.table);
    for (uint32_t s : symbols) ASSERT_EQ(lumo::gen1::gen1_read_symbol(r, got), s);
  }
}

// Coefficient blocks from empty to full 15-bit magnitudes, sparse and dense.
TEST(Gen1EncPlaneCoding, CoefficientsReadBack) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    int16_t c[64] = {};
    const int density = trial % 5;  // 0: empty ... 4: every position
    // The range runs from 2 up to 32768, so the last trials reach full 15-bit magnitudes.
    const int32_t range = 1 << (1 + trial % 15);
    for (int p = 1; p < 64; ++p) {
      if (density && static_cast<int>(rng() % 4) < density) {
        c[p] = static_cast<int16_t>(static_cast<int32_t>(rng() % (2 * range + 1)) - range);
        // Keeps every value at a magnitude of at most 15 bits.
        if (c[p] == -32768) c[p] = -32767;
      }
    }
    // got[0] is preset to the same 1234 before reading, and the check compares all 64 positions,
    // so the reader must leave position 0 as it was.
    c[0] = 1234;
    BitWriter w;
    write_coefficients(w, c);
    // The marker after the block is read back at the end, which shows that the reader took exactly
    // the bits the writer put.
    w.put_bits(0x5A, 8);  // what follows must line up
    const auto bytes = w.bytes();
    BitReader r;
    bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
    int16_t got[64];
    got[0] = 1234;
    lumo::gen1::gen1_read_coefficients(got, r);
    for (int p = 0; p < 64; ++p) ASSERT_EQ(got[p], c[p]) << "trial " << trial << " position " << p;
    ASSERT_EQ(read_bits(r, 8), 0x5Au) << "trial " << trial;
  }
}

// Residues stop right after their last change; the limit must say so.
TEST(Gen1EncPlaneCoding, ResiduesReadBack) {
  std::mt19937 rng(9);
  int written = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    int8_t d[64] = {};
    // Several writes can land on the same position, so a block may hold fewer changes than count.
    const int count = 1 + trial % 64;
    const int range = 1 + trial % 127;
    for (int k = 0; k < count; ++k)
      d[rng() % 64] = static_cast<int8_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
    BitWriter w;
    const bool ok = write_residue(w, d);
    const uint32_t changes = residue_changes(d);
    // A residue is written only when it has between 1 and 128 changes; a refusal must leave the
    // writer empty.
    EXPECT_EQ(ok, changes >= 1 && changes <= 128) << "trial " << trial;
    if (!ok) {
      EXPECT_EQ(w.bit_count(), 0u);
      continue;
    }
    ++written;
    w.put_bits(0x3C, 8);
    const auto bytes = w.bytes();
    BitReader r;
    bit_reader_init(r, bytes.data(), bytes.data() + bytes.size());
    // The test reads the 7-bit limit itself and hands it to the reader, as the decoder's caller
    // would.
    const uint32_t limit = read_bits(r, 7);
    int8_t got[64];
    lumo::gen1::gen1_read_residue(r, limit, got);
    // The reader fills got in its internal order, so each source position p is found at
    // kPositionToInternal[p].
    for (int p = 0; p < 64; ++p)
      ASSERT_EQ(got[lumo::gen1::kPositionToInternal[p]], d[p]) << "trial " << trial;
    ASSERT_EQ(read_bits(r, 8), 0x3Cu) << "trial " << trial;
  }
  // Makes sure that most trials reach the read-back and are not refused.
  EXPECT_GT(written, 1000);
}

}  // namespace
}  // namespace lumo::enc::gen1
