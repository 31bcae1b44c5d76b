// A 64-bit window over a BitReader for inner loops that read many short codes
// (the AC coefficients): one refill check per code group instead of one per
// read. Reads exactly the same bits as the reader would, past the end too
// (zeros), and hands the position back through sync().
#pragma once

#include <cstdint>

#include "base/bit_reader.h"

namespace lumo::gen2 {

class BitCache {
 public:
  explicit BitCache(BitReader& r) : r_(r), bits_(r.bit_buffer), count_(r.bit_count) {}
  BitCache(const BitCache&) = delete;
  BitCache& operator=(const BitCache&) = delete;

  // At least 32 bits are buffered afterwards.
  void refill() {
    if (count_ < 32) {
      bits_ |= static_cast<uint64_t>(bit_reader_next_word(r_)) << count_;
      count_ += 32;
    }
  }
  // n <= 32 and no more than are buffered.
  uint32_t peek(uint32_t n) const {
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
  }
  void skip(uint32_t n) {
    bits_ >>= n;
    count_ -= n;
  }
  uint32_t take(uint32_t n) {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }

  // Leaves the reader exactly as plain reads would have: a word loaded but
  // untouched is given back (the reader loads a word only when it needs it).
  void sync() {
    if (count_ >= 32) {
      r_.next_word =
          reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(r_.next_word) - 4);
      count_ -= 32;
      bits_ &= (uint64_t{1} << count_) - 1;
    }
    r_.bit_buffer = static_cast<uint32_t>(bits_);
    r_.bit_count = count_;
  }

 private:
  BitReader& r_;
  uint64_t bits_;   // buffered bits, next bit is bit 0; bits above count_ are 0
  uint32_t count_;  // 0..63
};

}  // namespace lumo::gen2
