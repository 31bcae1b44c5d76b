// Writers of the code primitives of second-generation video, each the exact
// inverse of its reader, generic over the bit sink (a writer, a counter or a
// recorder of trial encodings).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encoder/common/bit_writer.h"

namespace lumo::enc::gen2 {

// Stores the fields of a trial encoding so that the chosen one can be
// replayed into the real stream.
class BitRecorder {
 public:
  void put_bits(uint32_t value, uint32_t n) {
    if (n == 0) return;
    fields_.push_back({value, n});
    bits_ += n;
  }
  void put_bit(uint32_t b) { put_bits(b & 1u, 1); }
  uint64_t bit_count() const { return bits_; }
  template <class Sink>
  void replay(Sink& w) const {
    for (const Field& f : fields_) w.put_bits(f.value, f.n);
  }
  void clear() {
    fields_.clear();
    bits_ = 0;
  }

 private:
  struct Field {
    uint32_t value, n;
  };
  std::vector<Field> fields_;
  uint64_t bits_ = 0;
};

// Zigzag Exp-Golomb with the 16-zero escape.
inline uint32_t signed_golomb_bits(int32_t v) {
  const uint32_t w = v == 0  ? 0u
                     : v < 0 ? static_cast<uint32_t>(-2 * static_cast<int64_t>(v) - 1)
                             : 2u * static_cast<uint32_t>(v);
  if (w >= 65535) return 32;
  const uint32_t k = bit_length(w + 1) - 1;
  return 2 * k + 1;
}
template <class Sink>
void put_signed_golomb(Sink& s, int32_t v) {
  const uint32_t w = v == 0  ? 0u
                     : v < 0 ? static_cast<uint32_t>(-2 * static_cast<int64_t>(v) - 1)
                             : 2u * static_cast<uint32_t>(v);
  if (w >= 65535) {
    s.put_bits(0, 16);
    s.put_bits(w - 65535, 16);
    return;
  }
  const uint32_t k = bit_length(w + 1) - 1;
  s.put_bits(0, k);
  s.put_bit(1);
  s.put_bits(w + 1 - (1u << k), k);
}

// Coefficient level magnitude 1..1025.
template <class Sink>
void put_ac_magnitude(Sink& s, uint32_t m) {
  if (m <= 3) {
    s.put_bits((1u << (m - 1)) - 1u, m);  // m - 1 ones and a zero
    return;
  }
  const uint32_t k = bit_length(m - 2) - 1;
  const uint32_t u = k + 2;
  s.put_bits((1u << u) - 1u, u);
  s.put_bit(0);
  s.put_bits(m - 2 - (1u << k), k);
}
inline uint32_t ac_magnitude_bits(uint32_t m) {
  if (m <= 3) return m;
  const uint32_t k = bit_length(m - 2) - 1;
  return 2 * k + 3;
}

// DC residual magnitude 0..513.
template <class Sink>
void put_dc_magnitude(Sink& s, uint32_t m) {
  if (m <= 3) {
    s.put_bits((1u << m) - 1u, m + 1);  // m ones and a zero
    return;
  }
  const uint32_t k = bit_length(m - 2) - 1;
  const uint32_t u = k + 3;
  s.put_bits((1u << u) - 1u, u);
  s.put_bit(0);
  s.put_bits(m - 2 - (1u << k), k);
}

// Integer-mode quantizer change, -36..36.
template <class Sink>
void put_quant_delta(Sink& s, int32_t d) {
  const uint32_t m = static_cast<uint32_t>(std::abs(d));
  if (m == 0) {
    s.put_bit(1);
    return;
  }
  if (m <= 2) {
    s.put_bits(0, m);
    s.put_bit(1);
  } else if (m <= 4) {
    s.put_bits(0, 3);
    s.put_bit(1);
    s.put_bit(m - 3);
  } else {
    s.put_bits(0, 4);
    s.put_bits(m - 5, 5);
  }
  s.put_bit(d < 0 ? 1u : 0u);
}

// Macroblock type through the move-to-front list.
template <class Sink>
void put_mb_type(Sink& s, uint8_t list[4], uint32_t type) {
  uint32_t at = 0;
  while (at < 3 && list[at] != type) ++at;
  switch (at) {
    case 0:
      s.put_bit(1);
      break;
    case 1:
      s.put_bit(0);
      s.put_bit(1);
      break;
    case 2:
      s.put_bits(0, 3);
      break;
    default:
      s.put_bits(0, 2);
      s.put_bit(1);
      break;
  }
  if (at > 0) std::swap(list[at - 1], list[at]);
}
inline uint32_t mb_type_bits(const uint8_t list[4], uint32_t type) {
  return list[0] == type ? 1 : list[1] == type ? 2 : 3;
}

}  // namespace lumo::enc::gen2
