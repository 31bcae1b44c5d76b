// Writers of the floating mode's patterns, coefficient levels, quantizer
// changes and vectors.
#pragma once

#include <cstdint>

#include "encoder/gen2/code_writers.h"
#include "encoder/gen2/prefix_codes.h"

namespace lumo::enc::gen2 {

// Magnitudes 0..3 are m zeros and a one; 4..7 are four zeros, a one and two bits; 8 up to 15 are
// five zeros and three bits. A sign bit follows only a nonzero change. Example: -5 gives 0000 1,
// then 01, then sign 1.
template <class Sink>
void put_float_quant_delta(Sink& s, int32_t d) {
  const uint32_t m = static_cast<uint32_t>(d < 0 ? -d : d);
  if (m < 4) {
    s.put_bits(0, m);
    s.put_bit(1);
  } else if (m < 8) {
    s.put_bits(0, 4);
    s.put_bit(1);
    s.put_bits(m - 4, 2);
  } else {
    s.put_bits(0, 5);
    s.put_bits(m - 8, 3);
  }
  if (m) s.put_bit(d < 0 ? 1u : 0u);
}

// Width of a group of magnitudes (DC residuals, vector deltas): three bits,
// and two more from 7 up.
template <class Sink>
void put_float_width(Sink& s, uint32_t w) {
  // Widths 0..6 take three bits. Widths 7..10 write 7, then w - 7 in two bits, so 9 gives 111 then
  // 2.
  if (w >= 7) {
    s.put_bits(7, 3);
    s.put_bits(w - 7, 2);
  } else {
    s.put_bits(w, 3);
  }
}

// High pattern nibbles after the low ones: `h` is the running value.
template <class Sink>
void put_float_high_nibble(Sink& s, uint32_t n, uint32_t hh, uint32_t keep) {
  // With two or more coded blocks, a single bit 1 says the masked running value repeats.
  // Otherwise, or with a single coded block, each coded block's bit is written. A nibble with no
  // coded block writes nothing.
  const int c = __builtin_popcount(n);
  if (c == 0) return;
  if (c >= 2) {
    if ((keep & n) == hh) {
      s.put_bit(1);
      return;
    }
    s.put_bit(0);
  }
  for (int b = 0; b < 4; ++b)
    if (n & (1u << b)) s.put_bit((hh >> b) & 1u);
}

// Luma/alpha pattern (16 low bits: coded blocks, 16 high: first codes).
template <class Sink>
void put_float_luma_pattern(Sink& s, uint32_t prev, uint32_t pattern) {
  if (pattern == prev) {
    s.put_bits(3, 2);  // 1, 1
    return;
  }
  const uint32_t low = pattern & 0xFFFF;
  if (low == (prev & 0xFFFF)) {
    s.put_bits(1, 2);  // 1, 0
  } else {
    s.put_bit(0);
    // Each low nibble is compared with the one before it, and the first with bits 4..7 of prev. A
    // match costs one bit, a change five.
    uint32_t last = (prev >> 4) & 15;
    for (int i = 0; i < 4; ++i) {
      const uint32_t nib = (low >> (4 * i)) & 15;
      if (nib == last) {
        s.put_bit(1);
      } else {
        s.put_bit(0);
        s.put_bits(nib, 4);
      }
      last = nib;
    }
  }
  // High nibbles chain the same way, starting from bits 20..23 of prev. Each is masked to its
  // coded blocks, so bits of uncoded blocks never differ.
  uint32_t h = (prev >> 20) & 15;
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = (low >> (4 * i)) & 15, hh = (pattern >> (16 + 4 * i)) & n;
    put_float_high_nibble(s, n, hh, h);
    h = hh;
  }
}

template <class Sink>
void put_float_chroma_pattern(Sink& s, uint32_t prev, uint32_t pattern) {
  if (pattern == prev) {
    s.put_bits(3, 2);
    return;
  }
  const uint32_t n = pattern & 15;
  if (n == (prev & 15)) {
    s.put_bits(1, 2);
  } else {
    s.put_bit(0);
    s.put_bits(n, 4);
  }
  put_float_high_nibble(s, n, (pattern >> 16) & n, (prev >> 16) & 15);
}

// One block's AC levels by scan position ([0] unused): levels and runs
// alternate, starting with a level at position 1.
template <class Sink>
void put_float_ac_block(Sink& s, const int16_t* lev, int table) {
  auto put_level = [&](int32_t v) {
    const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
    if (m < 4) {
      put_code(s, kFloatLevelCodes[table][m]);
    } else {
      // Magnitudes from 4 use an escape code chosen by bit length, then k more bits: 6 gives k =
      // 2, code index 5, then 0 in two bits.
      const uint32_t k = bit_length(m - 2) - 1;
      put_code(s, kFloatLevelCodes[table][k + 3]);
      s.put_bits(m - 2 - (1u << k), k);
    }
    if (m) s.put_bit(v < 0 ? 1u : 0u);
  };
  // Position 1 is always written, so the search for the last nonzero level stops there.
  int last = 63;
  while (last > 1 && lev[last] == 0) --last;
  int pos = 1;
  put_level(lev[1]);
  while (pos < last) {
    int next = pos + 1;
    while (lev[next] == 0) ++next;
    const int skip = next - pos - 1;
    // Seven nonzero levels directly after the current one go as one code 13 followed by seven
    // levels.
    bool seven = skip == 0 && next + 6 <= 63;
    for (int k = 0; seven && k < 7; ++k) seven = lev[next + k] != 0;
    if (seven) {
      put_code(s, kFloatRunCodes[table][13]);
      for (int k = 0; k < 7; ++k) put_level(lev[next + k]);
      pos = next + 6;
      continue;
    }
    if (skip <= 10) {
      put_code(s, kFloatRunCodes[table][skip]);
    } else {
      put_code(s, kFloatRunCodes[table][11]);
      s.put_bits(static_cast<uint32_t>(skip), 6);
    }
    put_level(lev[next]);
    pos = next;
  }
  // Code 12 ends a block before position 63; a block whose last level is at 63 needs no end code.
  if (pos < 63) put_code(s, kFloatRunCodes[table][12]);
}

// One component of four quarter deltas, and the slice-start base.
template <class Sink>
void put_float_vector_component(Sink& s, const int32_t d[4], bool with_base, int32_t base) {
  // Same layout as the DC residuals: a width from the largest magnitude, four magnitudes, then
  // signs of the nonzero ones. The base takes five bits and a sign.
  uint32_t w = 0;
  for (int k = 0; k < 4; ++k)
    w = std::max(w, bit_length(static_cast<uint32_t>(d[k] < 0 ? -d[k] : d[k])));
  put_float_width(s, w);
  if (w) {
    for (int k = 0; k < 4; ++k) s.put_bits(static_cast<uint32_t>(d[k] < 0 ? -d[k] : d[k]), w);
    for (int k = 0; k < 4; ++k)
      if (d[k]) s.put_bit(d[k] < 0 ? 1u : 0u);
  }
  if (with_base) {
    s.put_bits(static_cast<uint32_t>(base < 0 ? -base : base), 5);
    if (base) s.put_bit(base < 0 ? 1u : 0u);
  }
}

}  // namespace lumo::enc::gen2
