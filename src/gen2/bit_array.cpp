#include "gen2/code_primitives.h"

namespace lumo::gen2 {
namespace {

enum class Token { kNone, kShortRun, kFullRun, kLiteral };

struct ArrayWriter {
  uint8_t* out;
  uint32_t pos;  // next array bit to write
  void put(uint32_t bit) {
    if (bit) out[pos >> 3] = static_cast<uint8_t>(out[pos >> 3] | (1u << (pos & 7)));
    ++pos;
  }
};

}  // namespace

void read_bit_array(BitReader& r, uint32_t n, uint8_t* out) {
  ArrayWriter w{out, 1};
  const uint32_t end = n + 1;
  if (read_bit(r) == 0) {
    while (w.pos < end) w.put(read_bit(r));
    return;
  }
  Token last = Token::kNone;
  uint32_t value = 0;
  while (w.pos < end) {
    const uint32_t remaining = end - w.pos;
    if (read_bit(r)) {
      const uint32_t f = remaining < 4 ? 2u : (remaining < 16 ? 4u : 5u);
      uint32_t min_len;
      if (last == Token::kShortRun) {
        value ^= 1u;
        min_len = f + 1;
      } else {
        value = read_bit(r);
        min_len = f + 2;
      }
      uint32_t len = remaining;
      if (remaining > min_len) {
        const uint32_t m = read_bits(r, f);
        len = min_len + m;
        last = (m == (1u << f) - 1u) ? Token::kFullRun : Token::kShortRun;
        // A coded run longer than what is left stops at the array's end.
        if (len > remaining) len = remaining;
      }
      for (uint32_t i = 0; i < len; ++i) w.put(value);
    } else {
      if (last == Token::kShortRun) {
        value ^= 1u;
      } else {
        value = read_bit(r);
      }
      w.put(value);
      // The group's size is decided by what is left after its first bit.
      const uint32_t left = end - w.pos;
      const uint32_t raw = left >= 4 ? 4u : left;
      for (uint32_t i = 0; i < raw; ++i) w.put(read_bit(r));
      last = Token::kLiteral;
    }
  }
}

}  // namespace lumo::gen2
