/*
 * Builds a lookup table once for each of the sixteen prefix codes and reads the descriptors that
 * map each code index to a symbol value. A table is indexed by the next max_length bits of the
 * stream, with the first bit read least significant. Each entry gives the code index and the
 * codeword length to skip, so one peek decodes one codeword. gen1_read_descriptor picks a table by
 * a 4-bit number and orders the sixteen values in one of three ways: identity, an explicit list of
 * leading values, or a merge sort driven by the stream.
 */
#include "gen1/gen1_code_tables.h"

#include <algorithm>
#include <cstring>

namespace lumo::gen1 {
namespace {

// Codewords of code index 0..15, bits in the order they are read.
constexpr const char* kCodewords[kCodeTableCount][16] = {
    {"0000", "1000", "0100", "1100", "0010", "1010", "0110", "1110", "0001", "1001", "0101", "1101",
     "0011", "1011", "0111", "1111"},
    {"0", "1000", "11000", "10100", "11100", "10010", "11010", "10110", "11110", "11001", "10101",
     "11101", "10011", "11011", "10111", "11111"},
    {"00", "01", "1000", "1001", "10100", "10101", "10110", "10111", "11000", "11001", "11010",
     "11011", "11100", "11101", "11110", "11111"},
    {"00", "010", "011", "1000", "1001", "1010", "10110", "10111", "11000", "11001", "11010",
     "11011", "11100", "11101", "11110", "11111"},
    {"000", "001", "010", "011", "1000", "1001", "1010", "1011", "11000", "11001", "11010", "11011",
     "11100", "11101", "11110", "11111"},
    {"000", "001", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100", "1101",
     "11100", "11101", "11110", "11111"},
    {"00", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100", "11010", "11011",
     "11100", "11101", "11110", "11111"},
    {"0", "100", "101", "11000", "11001", "11010", "110110", "110111", "111000", "111001", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"0", "10", "11000", "11001", "110100", "110101", "110110", "110111", "111000", "111001",
     "111010", "111011", "111100", "111101", "111110", "111111"},
    {"0", "100", "1010", "1011", "11000", "11001", "11010", "11011", "111000", "111001", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"00", "01", "100", "1010", "1011", "11000", "11001", "11010", "11011", "11100", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"0", "1000", "1001", "1010", "1011", "11000", "11001", "11010", "11011", "11100", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"00", "01", "10", "11000", "11001", "11010", "110110", "110111", "111000", "111001", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"0", "100", "101", "110", "111000", "111001", "111010", "111011", "1111000", "1111001",
     "1111010", "1111011", "1111100", "1111101", "1111110", "1111111"},
    {"0", "100", "101", "110", "11100", "111010", "1110110", "1110111", "1111000", "1111001",
     "1111010", "1111011", "1111100", "1111101", "1111110", "1111111"},
    {"00", "01", "100", "101", "110", "111000", "111001", "111010", "111011", "111100", "1111010",
     "1111011", "1111100", "1111101", "1111110", "1111111"},
};

// Built on first use through the function-local static in all_tables, which C++ initializes
// exactly once even with concurrent callers.
struct AllTables {
  Gen1CodeTable t[kCodeTableCount];
  AllTables() {
    for (uint32_t k = 0; k < kCodeTableCount; ++k) {
      Gen1CodeTable& table = t[k];
      // Zeroing leaves any lookup value that no codeword reaches as index 0 with length 0.
      std::memset(&table, 0, sizeof table);
      // The longest codeword of any table is 7 bits, so entry indices stay below 1 <<
      // kCodeLookupBits.
      uint32_t longest = 0;
      for (const char* cw : kCodewords[k])
        longest = std::max<uint32_t>(longest, static_cast<uint32_t>(std::strlen(cw)));
      table.max_length = static_cast<uint8_t>(longest);
      for (uint32_t i = 0; i < 16; ++i) {
        const char* cw = kCodewords[k][i];
        const uint32_t len = static_cast<uint32_t>(std::strlen(cw));
        uint32_t bits = 0;
        // The first character becomes bit 0 to match peek order; "0110" gives 6.
        for (uint32_t b = 0; b < len; ++b) bits |= static_cast<uint32_t>(cw[b] == '1') << b;
        // Every lookup value whose low `len` bits are the codeword decodes to it.
        for (uint32_t high = 0; high < (1u << (longest - len)); ++high) {
          // Example: in table 1, "1000" packs to 1 and the longest codeword is 5 bits, so entries
          // 1 and 17 both decode to index 1 with length 4.
          table.entries[bits | (high << len)] = {static_cast<uint8_t>(i),
                                                 static_cast<uint8_t>(len)};
        }
      }
    }
  }
};

const AllTables& all_tables() {
  static const AllTables tables;
  return tables;
}

}  // namespace

// Only the low four bits choose the table, so any t maps to one of the sixteen.
const Gen1CodeTable& gen1_code_table(uint32_t t) { return all_tables().t[t & 15]; }

const char* gen1_codeword(uint32_t t, uint32_t index) { return kCodewords[t & 15][index & 15]; }

void gen1_read_descriptor(BitReader& r, Gen1Descriptor* d) {
  const uint32_t t = read_bits(r, 4);
  d->table = static_cast<uint8_t>(t);
  d->code = &gen1_code_table(t);
  // Table 0 uses the identity order and reads no further bits.
  if (t == 0) {
    for (uint32_t i = 0; i < 16; ++i) d->order[i] = static_cast<uint8_t>(i);
    return;
  }
  if (read_bit(r)) {
    // Explicit leading symbols, then the rest in increasing order.
    const uint32_t count = read_bits(r, 3) + 1;
    uint32_t n = 0;
    bool listed[16] = {};
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = read_bits(r, 4);
      d->order[n++] = static_cast<uint8_t>(v);
      listed[v] = true;
    }
    for (uint32_t v = 0; v < 16 && n < 16; ++v) {
      if (!listed[v]) d->order[n++] = static_cast<uint8_t>(v);
    }
    return;
  }
  // Merge sort driven by the stream: runs of 1, 2, 4, 8 values merged pairwise.
  const uint32_t passes = read_bits(r, 2) + 1;
  uint8_t cur[16], next[16];
  for (uint32_t i = 0; i < 16; ++i) cur[i] = static_cast<uint8_t>(i);
  uint32_t run = 1;
  for (uint32_t p = 0; p < passes; ++p, run *= 2) {
    uint32_t out = 0;
    for (uint32_t base = 0; base < 16; base += 2 * run) {
      uint32_t a = base, b = base + run;
      const uint32_t a_end = base + run, b_end = base + 2 * run;
      while (a < a_end && b < b_end) next[out++] = read_bit(r) ? cur[b++] : cur[a++];
      while (a < a_end) next[out++] = cur[a++];
      while (b < b_end) next[out++] = cur[b++];
    }
    // Each pass merges the previous pass's output.
    std::memcpy(cur, next, sizeof cur);
  }
  std::memcpy(d->order, cur, sizeof cur);
}

}  // namespace lumo::gen1
