// Bit reader shared by every bitstream: 32-bit little-endian words, least
// significant bit first. Reads never touch memory at or beyond `end`: bytes
// there read as zero, so damaged or truncated data only damages the output.
#pragma once

#include <cstdint>
#include <cstring>

namespace lumo {

struct BitReader {
  uint32_t bit_buffer = 0;             // loaded, unconsumed bits; next bit is bit 0
  const uint8_t* next_word = nullptr;  // next word not yet loaded
  uint32_t bit_count = 0;              // valid bits in bit_buffer, 0..32
  const uint8_t* end = nullptr;        // end of the record; nothing here or after is read
};

inline void bit_reader_init(BitReader& r, const uint8_t* start, const uint8_t* end) {
  r.bit_buffer = 0;
  r.bit_count = 0;
  r.next_word = start;
  r.end = end;
}

// The word at p, with bytes at or beyond `end` read as 0. `p` may lie past
// `end` (a reader that ran off its data keeps advancing), so compare as
// addresses without forming out-of-range offsets.
inline uint32_t load_word_checked(const uint8_t* p, const uint8_t* end) {
  const auto pa = reinterpret_cast<uintptr_t>(p);
  const auto ea = reinterpret_cast<uintptr_t>(end);
  if (pa + 4 <= ea && pa + 4 > pa) {
    uint32_t w;
    std::memcpy(&w, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
  }
  if (pa >= ea) return 0;
  uint32_t w = 0;
  for (uintptr_t i = 0; pa + i < ea; ++i) w |= static_cast<uint32_t>(p[i]) << (8 * i);
  return w;
}

inline uint32_t bit_reader_next_word(BitReader& r) {
  const uint32_t w = load_word_checked(r.next_word, r.end);
  // Advance by address arithmetic so a reader far past its data stays defined.
  r.next_word = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(r.next_word) + 4);
  return w;
}

inline uint32_t low_bits_mask(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u); }

// 1 <= n <= 32.
inline uint32_t read_bits(BitReader& r, uint32_t n) {
  if (r.bit_count >= n) {
    const uint32_t v = r.bit_buffer & low_bits_mask(n);
    r.bit_buffer = n >= 32 ? 0 : r.bit_buffer >> n;
    r.bit_count -= n;
    return v;
  }
  const uint32_t w = bit_reader_next_word(r);
  const uint32_t v = (r.bit_buffer | (w << r.bit_count)) & low_bits_mask(n);
  const uint32_t used = n - r.bit_count;  // 1..32 bits taken from w
  r.bit_buffer = used >= 32 ? 0 : w >> used;
  r.bit_count = 32 - used;
  return v;
}

inline uint32_t read_bit(BitReader& r) { return read_bits(r, 1); }

// n <= 16 (callers may ask up to 32 bits as long as they are available in the
// buffer plus the next word); consumes nothing.
inline uint32_t peek_bits(const BitReader& r, uint32_t n) {
  if (r.bit_count >= n) return r.bit_buffer & low_bits_mask(n);
  const uint32_t w = load_word_checked(r.next_word, r.end);
  return (r.bit_buffer | (w << r.bit_count)) & low_bits_mask(n);
}

// Peek of up to 32 bits that may cross into the next word, in a 64-bit temporary.
inline uint64_t peek_bits64(const BitReader& r) {
  const uint64_t w = load_word_checked(r.next_word, r.end);
  return static_cast<uint64_t>(r.bit_buffer) | (w << r.bit_count);
}

inline void skip_bits(BitReader& r, uint32_t n) {
  if (n == 0) return;
  (void)read_bits(r, n);
}

inline void align_to_word(BitReader& r) {
  if ((r.bit_count & 31) != 0) {
    r.bit_buffer = 0;
    r.bit_count = 0;
  }
}

}  // namespace lumo
