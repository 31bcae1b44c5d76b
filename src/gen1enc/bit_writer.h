// Bit writer for first-generation streams: 32-bit little-endian words, the
// first bit written in bit 0 of a word, so that a field of n bits written at
// once reads back with its first bit least significant.
#pragma once

#include <cstdint>
#include <vector>

namespace lumo::gen1enc {

class BitWriter {
 public:
  // Appends the low `n` bits of `value`, 0 <= n <= 32.
  void put(uint32_t value, uint32_t n) {
    if (n == 0) return;
    if (n < 32) value &= (1u << n) - 1u;
    acc_ |= static_cast<uint64_t>(value) << acc_bits_;
    acc_bits_ += n;
    if (acc_bits_ >= 32) {
      words_.push_back(static_cast<uint32_t>(acc_));
      acc_ >>= 32;
      acc_bits_ -= 32;
    }
  }
  void put_bit(bool bit) { put(bit ? 1u : 0u, 1); }

  // Appends everything another writer holds.
  void append(const BitWriter& other) {
    for (uint32_t w : other.words_) put(w, 32);
    put(static_cast<uint32_t>(other.acc_), other.acc_bits_);
  }

  uint64_t bit_count() const { return static_cast<uint64_t>(words_.size()) * 32 + acc_bits_; }

  // The bits padded with zeros to a whole word, as bytes.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    out.reserve((words_.size() + 1) * 4);
    auto word = [&out](uint32_t w) {
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
    };
    for (uint32_t w : words_) word(w);
    if (acc_bits_ > 0) word(static_cast<uint32_t>(acc_));
    return out;
  }

  void clear() {
    words_.clear();
    acc_ = 0;
    acc_bits_ = 0;
  }

 private:
  std::vector<uint32_t> words_;
  uint64_t acc_ = 0;
  uint32_t acc_bits_ = 0;
};

}  // namespace lumo::gen1enc
