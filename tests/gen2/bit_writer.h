// Builds test bitstreams in the reader's order: 32-bit little-endian words,
// least significant bit first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bit_reader.h"

namespace lumo::gen2::test {

class BitWriter {
 public:
  // n bits of value, its bit 0 first.
  BitWriter& put(uint32_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put_bit(i < 32 ? (value >> i) & 1u : 0u);
    return *this;
  }
  // Bits as written in reading order, e.g. "0010".
  BitWriter& code(const std::string& bits) {
    for (char c : bits) put_bit(c == '1');
    return *this;
  }
  BitWriter& put_bit(uint32_t b) {
    if (bits_ % 32 == 0) words_.push_back(0);
    words_.back() |= (b & 1u) << (bits_ % 32);
    ++bits_;
    return *this;
  }
  uint32_t size() const { return bits_; }
  // The stream's bytes, padded with `pad_words` zero words.
  std::vector<uint8_t> bytes(uint32_t pad_words = 2) const {
    std::vector<uint8_t> out;
    for (uint32_t w : words_) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    out.resize(out.size() + 4 * size_t{pad_words}, 0);
    return out;
  }

 private:
  std::vector<uint32_t> words_;
  uint32_t bits_ = 0;
};

// A reader over a writer's bytes that also tells how many bits were consumed.
class TestReader {
 public:
  explicit TestReader(const BitWriter& w) : data_(w.bytes()) {
    bit_reader_init(reader, data_.data(), data_.data() + data_.size());
  }
  uint32_t consumed() const {
    return static_cast<uint32_t>(reader.next_word - data_.data()) * 8 - reader.bit_count;
  }
  BitReader reader;

 private:
  std::vector<uint8_t> data_;
};

}  // namespace lumo::gen2::test
