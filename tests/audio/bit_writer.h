// Writes bitstreams the way the decoder reads them: 32-bit little-endian
// words, least significant bit first.
#pragma once

#include <cstdint>
#include <vector>

namespace lumo::audio::test {

class BitWriter {
 public:
  void put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) put_bit((value >> i) & 1);
  }
  void put_bit(uint32_t bit) {
    if (used_ % 32 == 0) words_.push_back(0);
    words_.back() |= (bit & 1u) << (used_ % 32);
    ++used_;
  }
  // Pads to the next word boundary (the end of a block).
  void align() { used_ = static_cast<uint32_t>(words_.size()) * 32; }
  uint32_t bit_count() const { return used_; }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    for (uint32_t w : words_) {
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    return out;
  }

 private:
  std::vector<uint32_t> words_;
  uint32_t used_ = 0;
};

// Block syntax on top of the writer.
inline void put_packed_float(BitWriter& w, uint32_t exponent, uint32_t mantissa, bool negative) {
  w.put(exponent | (mantissa << 5) | (negative ? 1u << 28 : 0u), 29);
}
// A run of 8 coefficients (long = false) or 8 x table[r] (long = true).
inline void put_run_header(BitWriter& w, bool is_long, uint32_t r, uint32_t width) {
  w.put_bit(is_long ? 1 : 0);
  if (is_long) w.put(r, 4);
  w.put(width, 4);
}
inline void put_value(BitWriter& w, int32_t v, uint32_t width) {
  const uint32_t q = static_cast<uint32_t>(v < 0 ? -v : v);
  w.put(q, width);
  if (q != 0) w.put_bit(v < 0 ? 1 : 0);
}
// Zero runs of 8 from coefficient `from` up to `to` (multiples of 8 apart).
inline void put_zero_runs(BitWriter& w, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; i += 8) put_run_header(w, false, 0, 0);
}

}  // namespace lumo::audio::test
