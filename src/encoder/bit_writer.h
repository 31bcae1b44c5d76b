// Bit writer for every bitstream the encoder produces: 32-bit little-endian
// words, least significant bit first, the exact counterpart of BitReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo::enc {

// Bits needed to write v (0 for 0).
inline uint32_t bit_length(uint32_t v) { return v ? 32u - static_cast<uint32_t>(__builtin_clz(v)) : 0u; }

class BitWriter {
 public:
  // Appends the low `n` bits of `value` (0 <= n <= 32); bit 0 is read first.
  void put_bits(uint32_t value, uint32_t n) {
    if (n == 0) return;
    if (n < 32) value &= (1u << n) - 1u;
    acc_ |= static_cast<uint64_t>(value) << fill_;
    fill_ += n;
    bits_ += n;
    if (fill_ >= 32) {
      push_word(static_cast<uint32_t>(acc_));
      acc_ >>= 32;
      fill_ -= 32;
    }
  }
  void put_bit(uint32_t b) { put_bits(b & 1u, 1); }
  // Pads the current word with zero bits so the next field starts a word.
  void align_to_word() {
    if (fill_ > 0) {
      push_word(static_cast<uint32_t>(acc_));
      bits_ += 32 - fill_;
      acc_ = 0;
      fill_ = 0;
    }
  }
  uint64_t bit_count() const { return bits_; }
  // The whole stream, padded to a word.
  std::vector<uint8_t> finish() {
    align_to_word();
    return std::move(bytes_);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void push_word(uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  uint32_t fill_ = 0;
  uint64_t bits_ = 0;
};

// Counts bits without storing them: the same interface, for trial encodings.
class BitCounter {
 public:
  void put_bits(uint32_t, uint32_t n) { bits_ += n; }
  void put_bit(uint32_t) { ++bits_; }
  uint64_t bit_count() const { return bits_; }

 private:
  uint64_t bits_ = 0;
};

}  // namespace lumo::enc
