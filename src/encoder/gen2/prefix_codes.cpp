#include "encoder/gen2/prefix_codes.h"

#include <cstddef>

#include "gen2/prefix_tables.h"

namespace lumo::enc::gen2 {
namespace {

// A decoder table maps every index (the next bits of the stream, first bit in
// bit 0) to (symbol << 4) | length; a symbol's code is the low `length` bits
// of any index that leads to it, the smallest such index being the code
// itself.
template <std::size_t N>
PrefixCodes codes_of(const std::array<uint8_t, N>& table) {
  PrefixCodes codes{};
  for (std::size_t index = N; index-- > 0;) {
    const uint8_t entry = table[index];
    PrefixCode& c = codes[entry >> 4];
    c.length = static_cast<uint8_t>(entry & 15);
    c.bits = static_cast<uint16_t>(index & ((1u << c.length) - 1u));
  }
  return codes;
}

}  // namespace

const PrefixCodes kRunCodes[2] = {codes_of(lumo::gen2::kIntRunFirst),
                                  codes_of(lumo::gen2::kIntRunSecond)};
const PrefixCodes kFloatLevelCodes[2] = {codes_of(lumo::gen2::kFloatLevelFirst),
                                         codes_of(lumo::gen2::kFloatLevelSecond)};
const PrefixCodes kFloatRunCodes[2] = {codes_of(lumo::gen2::kFloatRunFirst),
                                       codes_of(lumo::gen2::kFloatRunSecond)};

}  // namespace lumo::enc::gen2
