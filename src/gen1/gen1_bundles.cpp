/*
 * Decodes the per-plane bundles, the value buffers the block loop takes from. Each refill reads a
 * count, checks it against the bundle's limit, and then fills the buffer in one of several
 * formats: one value repeated, one symbol per value through a descriptor, type symbols with repeat
 * codes, colour nibble pairs, or delta-coded DC values. Every refill goes through start_refill
 * first, and a read past the data end at any point kills the bundle, so that later takes yield 0.
 * gen1_bundle_sizes gives the count widths and limits that start_refill checks.
 */
#include "gen1/gen1_bundles.h"

namespace lumo::gen1 {
namespace {

// Clears the low four bits, so 607 becomes 592.
constexpr uint32_t round_down16(uint32_t v) { return v & ~15u; }

// Reads the count; false (and the bundle dead) when it is 0, too large or
// runs past the data.
template <typename T>
bool start_refill(Gen1Bundle<T>& b, BitReader& r, uint32_t* n) {
  // Only an empty, live bundle is refilled; nothing here clears dead, so a killed bundle stays
  // empty.
  if (b.dead || !b.empty()) return false;
  *n = read_bits(r, b.count_width);
  // The data check follows the count read, so a count whose own bits ran past the end is rejected
  // too.
  if (*n == 0 || *n > b.count_limit || bits_left(r) < 0) {
    b.kill();
    return false;
  }
  b.pos = b.end = 0;
  return true;
}

// A value whose bits ran past the data end kills the bundle and drops the
// values of this refill.
template <typename T>
bool out_of_data(Gen1Bundle<T>& b, const BitReader& r) {
  if (bits_left(r) >= 0) return false;
  b.kill();
  return true;
}

template <typename T>
void fill(Gen1Bundle<T>& b, uint32_t n, T v) {
  for (uint32_t i = 0; i < n; ++i) b.buffer[i] = v;
  b.pos = 0;
  b.end = n;
}

// The high nibble is decoded with the descriptor chosen by the previous colour's high nibble and
// then becomes the next context; the low nibble always uses one descriptor. Example: h=3, l=5
// gives 53, and the next colour reads its high nibble with high[3].
uint8_t read_colour(BitReader& r, Gen1ColourCoder& c) {
  const uint32_t h = gen1_read_symbol(r, c.high[c.context]);
  const uint32_t l = gen1_read_symbol(r, c.low);
  c.context = h;
  const uint32_t v = h * 16 + l;
  // Folding example: 0x85 becomes 128-5=123, and 0x05 becomes 133.
  if (!c.old_mapping) return static_cast<uint8_t>(v);
  // Older streams store colours folded around 128.
  return static_cast<uint8_t>((v & 0x80) ? 128 - (v & 0x7F) : 128 + (v & 0x7F));
}

// A sign bit is read only for a nonzero magnitude, so zero costs no extra bit.
int8_t read_signed(BitReader& r, uint32_t magnitude) {
  if (magnitude != 0 && read_bit(r)) return static_cast<int8_t>(-static_cast<int32_t>(magnitude));
  return static_cast<int8_t>(magnitude);
}

}  // namespace

// Example for a 640-wide plane: n=80, types_width=bit_width(591)=10, and
// types_limit=round_down16(607)=592.
Gen1BundleSizes gen1_bundle_sizes(uint32_t plane_width) {
  const uint32_t w = plane_width;
  const uint32_t n = w / 8;
  Gen1BundleSizes s{};
  s.types_width = bit_width(n + 511);
  s.types_limit = round_down16(n + 527);
  s.sub_types_width = bit_width(w / 16 + 511);
  s.sub_types_limit = round_down16(w / 16 + 527);
  s.colours_width = bit_width(64 * n + 511);
  s.colours_limit = 64 * n + 512;
  s.patterns_width = bit_width(8 * n + 511);
  s.patterns_limit = round_down16(8 * n + 527);
  s.offsets_width = bit_width(n + 511);
  s.offsets_limit = round_down16(n + 527);
  s.dc_width = bit_width(n + 511);
  s.dc_limit = round_down16(2 * n + 1039) / 2;
  s.runs_width = bit_width(48 * n + 511);
  s.runs_limit = 48 * n + 512;
  return s;
}

void gen1_refill_types(Gen1Bundle<uint8_t>& b, BitReader& r, const Gen1Descriptor& d) {
  uint32_t n;
  if (!start_refill(b, r, &n)) return;
  // A set flag bit means one 4-bit type repeated n times.
  if (read_bit(r)) {
    const auto v = static_cast<uint8_t>(read_bits(r, 4));
    if (!out_of_data(b, r)) fill(b, n, v);
    return;
  }
  static constexpr uint32_t kRepeat[4] = {4, 8, 12, 32};
  uint8_t prev = 0;
  uint32_t k = 0;
  while (k < n) {
    const uint32_t v = gen1_read_symbol(r, d);
    if (out_of_data(b, r)) return;
    // Symbols 12 to 15 repeat the previous type 4, 8, 12 or 32 times; prev starts at 0, so a
    // repeat before any literal writes zeros.
    if (v < 12) {
      prev = static_cast<uint8_t>(v);
      b.buffer[k++] = prev;
      continue;
    }
    const uint32_t rep = kRepeat[v - 12];
    // A repeat longer than the values left ends the refill early, leaving end at k below n rather
    // than writing past n.
    if (rep > n - k) break;
    for (uint32_t i = 0; i < rep; ++i) b.buffer[k++] = prev;
  }
  b.pos = 0;
  b.end = k;
}

void gen1_refill_colours(Gen1Bundle<uint8_t>& b, BitReader& r, Gen1ColourCoder& c) {
  uint32_t n;
  if (!start_refill(b, r, &n)) return;
  if (read_bit(r)) {
    const uint8_t v = read_colour(r, c);
    if (!out_of_data(b, r)) fill(b, n, v);
    return;
  }
  for (uint32_t k = 0; k < n; ++k) {
    b.buffer[k] = read_colour(r, c);
    if (out_of_data(b, r)) return;
  }
  b.pos = 0;
  b.end = n;
}

void gen1_refill_patterns(Gen1Bundle<uint8_t>& b, BitReader& r, const Gen1Descriptor& d) {
  uint32_t n;
  if (!start_refill(b, r, &n)) return;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t lo = gen1_read_symbol(r, d);
    const uint32_t hi = gen1_read_symbol(r, d);
    if (out_of_data(b, r)) return;
    // The first symbol is the low nibble: lo=3 and hi=10 give 0xA3.
    b.buffer[k] = static_cast<uint8_t>(lo | (hi << 4));
  }
  b.pos = 0;
  b.end = n;
}

void gen1_refill_runs(Gen1Bundle<uint8_t>& b, BitReader& r, const Gen1Descriptor& d) {
  uint32_t n;
  if (!start_refill(b, r, &n)) return;
  if (read_bit(r)) {
    const auto v = static_cast<uint8_t>(read_bits(r, 4));
    if (!out_of_data(b, r)) fill(b, n, v);
    return;
  }
  for (uint32_t k = 0; k < n; ++k) {
    b.buffer[k] = static_cast<uint8_t>(gen1_read_symbol(r, d));
    if (out_of_data(b, r)) return;
  }
  b.pos = 0;
  b.end = n;
}

void gen1_refill_offsets(Gen1Bundle<int8_t>& b, BitReader& r, const Gen1Descriptor& d) {
  uint32_t n;
  if (!start_refill(b, r, &n)) return;
  if (read_bit(r)) {
    const int8_t v = read_signed(r, read_bits(r, 4));
    if (!out_of_data(b, r)) fill(b, n, v);
    return;
  }
  for (uint32_t k = 0; k < n; ++k) {
    b.buffer[k] = read_signed(r, gen1_read_symbol(r, d));
    if (out_of_data(b, r)) return;
  }
  b.pos = 0;
  b.end = n;
}

void gen1_refill_dc(Gen1Bundle<int16_t>& b, BitReader& r, bool intra) {
  uint32_t n;
  if (!start_refill(b, r, &n)) return;
  uint16_t prev;
  // Intra DC starts from an 11-bit unsigned value; inter DC starts from a 10-bit magnitude with a
  // sign bit read only when it is nonzero.
  if (intra) {
    prev = static_cast<uint16_t>(read_bits(r, 11));
  } else {
    const uint32_t m = read_bits(r, 10);
    prev = static_cast<uint16_t>((m != 0 && read_bit(r)) ? 0u - m : m);
  }
  if (out_of_data(b, r)) return;
  b.buffer[0] = static_cast<int16_t>(prev);
  // Later values come in groups of up to eight deltas that share one 4-bit width, and width 0
  // repeats the previous value through the group without reading more. With n=20 the groups are
  // 1..8, 9..16 and 17..19.
  for (uint32_t k = 1; k < n;) {
    const uint32_t group_end = k + 8 < n ? k + 8 : n;
    const uint32_t w = read_bits(r, 4);
    if (out_of_data(b, r)) return;
    for (; k < group_end; ++k) {
      if (w != 0) {
        const uint32_t m = read_bits(r, w);
        // Deltas accumulate in 16-bit unsigned arithmetic, so they wrap rather than saturate; a
        // zero delta has no sign bit.
        if (m != 0) prev = static_cast<uint16_t>(read_bit(r) ? prev - m : prev + m);
        if (out_of_data(b, r)) return;
      }
      b.buffer[k] = static_cast<int16_t>(prev);
    }
  }
  b.pos = 0;
  b.end = n;
}

}  // namespace lumo::gen1
