// Code tables and descriptors on the writing side: the codeword of each code
// index, and the choice of a table and symbol order from value counts.
#pragma once

#include <array>
#include <cstdint>

#include "encoder/common/bit_writer.h"

namespace lumo::enc::gen1 {

struct Codeword {
  uint32_t bits;  // first bit to write in bit 0
  uint32_t length;
};

const Codeword& codeword(uint32_t table, uint32_t index);

using SymbolCounts = std::array<uint32_t, 16>;

// How a descriptor sends its symbol order.
enum class OrderForm : uint8_t { kIdentity, kList, kMerge };

struct Descriptor {
  uint8_t table = 0;
  OrderForm form = OrderForm::kIdentity;
  uint8_t list_count = 0;     // kList: leading values sent explicitly
  uint8_t merge_passes = 0;   // kMerge: passes (1..4)
  uint8_t order[16] = {};     // symbol of each code index
  uint8_t index_of[16] = {};  // code index of each symbol

  uint32_t symbol_bits(uint32_t symbol) const {
    return codeword(table, index_of[symbol & 15]).length;
  }
  void put_symbol(BitWriter& w, uint32_t symbol) const {
    const Codeword& c = codeword(table, index_of[symbol & 15]);
    w.put_bits(c.bits, c.length);
  }
};

// The descriptor that codes symbols with these counts in the fewest bits,
// its own header included.
Descriptor choose_descriptor(const SymbolCounts& counts);

// The identity descriptor: 4-bit symbols, 4 header bits.
Descriptor plain_descriptor();

void write_descriptor(BitWriter& w, const Descriptor& d);

// Header bits of a descriptor.
uint32_t descriptor_bits(const Descriptor& d);

}  // namespace lumo::enc::gen1
