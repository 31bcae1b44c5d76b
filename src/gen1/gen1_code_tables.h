// The sixteen prefix codes of first-generation plane headers and bundles, and
// the per-bundle descriptors that map a code index to a symbol value.
#pragma once

#include <cstdint>

#include "base/bit_reader.h"

namespace lumo::gen1 {

constexpr uint32_t kCodeTableCount = 16;
constexpr uint32_t kCodeLookupBits = 7;  // longest codeword of any table

struct Gen1CodeEntry {
  uint8_t index;   // code index 0..15
  uint8_t length;  // codeword bits
};

// Lookup by the next `max_length` bits, first bit read least significant.
struct Gen1CodeTable {
  uint8_t max_length;
  Gen1CodeEntry entries[1u << kCodeLookupBits];
};

const Gen1CodeTable& gen1_code_table(uint32_t t);

// Codeword of `index` in table `t` as text, bits in read order ("1000").
const char* gen1_codeword(uint32_t t, uint32_t index);

struct Gen1Descriptor {
  const Gen1CodeTable* code;  // the table `table`, looked up once
  uint8_t table;
  uint8_t order[16];  // symbol value of each code index
};

void gen1_read_descriptor(BitReader& r, Gen1Descriptor* d);

inline uint32_t gen1_read_code_index(BitReader& r, const Gen1CodeTable& table) {
  const Gen1CodeEntry e = table.entries[peek_bits(r, table.max_length)];
  skip_bits(r, e.length);
  return e.index;
}

inline uint32_t gen1_read_code_index(BitReader& r, uint32_t t) {
  return gen1_read_code_index(r, gen1_code_table(t));
}

inline uint32_t gen1_read_symbol(BitReader& r, const Gen1Descriptor& d) {
  return d.order[gen1_read_code_index(r, *d.code)];
}

}  // namespace lumo::gen1
