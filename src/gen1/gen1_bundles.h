// Bundles: per-plane value buffers refilled from the bit stream at the start
// of a row of blocks whenever they have run dry.
#pragma once

#include <cstdint>

#include "base/bit_reader.h"
#include "gen1/gen1_code_tables.h"

namespace lumo::gen1 {

// Bits still unread before the reader's end; negative once it ran past it.
inline int64_t bits_left(const BitReader& r) {
  const auto next = static_cast<int64_t>(reinterpret_cast<uintptr_t>(r.next_word));
  const auto end = static_cast<int64_t>(reinterpret_cast<uintptr_t>(r.end));
  return (end - next) * 8 + r.bit_count;
}

// Number of bits needed to write v (0 for 0).
inline uint32_t bit_width(uint32_t v) {
  uint32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

template <typename T>
struct Gen1Bundle {
  T* buffer = nullptr;
  uint32_t pos = 0;
  uint32_t end = 0;
  uint32_t count_width = 0;
  uint32_t count_limit = 0;
  bool dead = false;

  bool empty() const { return pos >= end; }
  bool has_value() const { return pos < end; }
  // An empty or dead bundle yields 0.
  T take() { return pos < end ? buffer[pos++] : T(0); }
  void kill() {
    dead = true;
    pos = end = 0;
  }
};

// Count widths and limits of one plane, from its width.
struct Gen1BundleSizes {
  uint32_t types_width, types_limit;
  uint32_t sub_types_width, sub_types_limit;
  uint32_t colours_width, colours_limit;
  uint32_t patterns_width, patterns_limit;
  uint32_t offsets_width, offsets_limit;
  uint32_t dc_width, dc_limit;
  uint32_t runs_width, runs_limit;
};
Gen1BundleSizes gen1_bundle_sizes(uint32_t plane_width);

// Colour state of a plane: the context (last high nibble) and its descriptors.
struct Gen1ColourCoder {
  uint32_t context = 0;
  Gen1Descriptor high[16];
  Gen1Descriptor low;
  bool old_mapping = false;
};

// Refill formats; each does nothing unless the bundle is empty and alive.
void gen1_refill_types(Gen1Bundle<uint8_t>& b, BitReader& r, const Gen1Descriptor& d);
void gen1_refill_colours(Gen1Bundle<uint8_t>& b, BitReader& r, Gen1ColourCoder& c);
void gen1_refill_patterns(Gen1Bundle<uint8_t>& b, BitReader& r, const Gen1Descriptor& d);
void gen1_refill_runs(Gen1Bundle<uint8_t>& b, BitReader& r, const Gen1Descriptor& d);
void gen1_refill_offsets(Gen1Bundle<int8_t>& b, BitReader& r, const Gen1Descriptor& d);
void gen1_refill_dc(Gen1Bundle<int16_t>& b, BitReader& r, bool intra);

}  // namespace lumo::gen1
