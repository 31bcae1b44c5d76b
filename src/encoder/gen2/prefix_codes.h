// The block symbols' prefix codes as the writer puts them, read off the
// decoder's own lookup tables (gen2/prefix_tables.h), so that the two can
// never disagree. The quantizer, scan and dequantization constants are the
// decoder's too (gen2/coefficient_tables.h).
#pragma once

#include <array>
#include <cstdint>

#include "gen2/coefficient_tables.h"

namespace lumo::enc::gen2 {

// One code: `length` bits, the first to be read in bit 0 of `bits`.
struct PrefixCode {
  uint16_t bits = 0;
  uint8_t length = 0;
};

// Codes by symbol of one decoder table.
using PrefixCodes = std::array<PrefixCode, 16>;

// [0]: first table, [1]: second.
extern const PrefixCodes kRunCodes[2];         // integer mode, 14 run symbols
extern const PrefixCodes kFloatLevelCodes[2];  // floating mode, 13 level symbols
extern const PrefixCodes kFloatRunCodes[2];    // floating mode, 14 run symbols

template <class Sink>
void put_code(Sink& s, const PrefixCode& code) {
  s.put_bits(code.bits, code.length);
}

// The quantizer ranges, signed for the encoder's arithmetic.
constexpr int kMaxQuant = static_cast<int>(lumo::gen2::kIntMaxQuant);
constexpr int kFloatMaxQuant = static_cast<int>(lumo::gen2::kFloatMaxQuant);

}  // namespace lumo::enc::gen2
