// Bit writer for every bitstream the encoders produce, of both generations:
// 32-bit little-endian words, the first bit written in bit 0 of a word, so
// that a field of n bits written at once reads back with its first bit least
// significant (the exact counterpart of the decoders' bit readers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo::enc {

// Bits needed to write v (0 for 0).
inline uint32_t bit_length(uint32_t v) {
  return v ? 32u - static_cast<uint32_t>(__builtin_clz(v)) : 0u;
}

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

  // Appends everything another writer holds, bit for bit.
  void append(const BitWriter& other) {
    for (size_t i = 0; i + 4 <= other.bytes_.size(); i += 4) {
      const uint8_t* b = other.bytes_.data() + i;
      put_bits(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24, 32);
    }
    put_bits(static_cast<uint32_t>(other.acc_), other.fill_);
  }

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

  // The whole stream padded to a word; the writer is left empty.
  std::vector<uint8_t> finish() {
    align_to_word();
    std::vector<uint8_t> out = std::move(bytes_);
    clear();
    return out;
  }
  // A copy of the stream so far, padded to a word; writing may go on.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out = bytes_;
    if (fill_ > 0) append_word(out, static_cast<uint32_t>(acc_));
    return out;
  }

  void clear() {
    bytes_.clear();
    acc_ = 0;
    fill_ = 0;
    bits_ = 0;
  }

 private:
  static void append_word(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  void push_word(uint32_t w) { append_word(bytes_, w); }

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
