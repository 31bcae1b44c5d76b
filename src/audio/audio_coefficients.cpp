#include "audio/audio_coefficients.h"

#include <array>
#include <cstring>

namespace lumo::audio {
namespace {

constexpr std::array<float, 24> make_exponents() {
  std::array<float, 24> t{};
  float v = 1.0f;
  for (int e = 23; e >= 0; --e) {
    t[e] = v;
    v *= 0.5f;
  }
  return t;
}
constexpr std::array<float, 24> kExponents = make_exponents();

// 29 bits: exponent (5), mantissa (23), sign (1). Exponents past the table
// are never written by an encoder; they read as 0.
inline float read_packed_float(BitReader& r) {
  const uint32_t v = read_bits(r, 29);
  const uint32_t e = v & 31;
  const float magnitude =
      e < kExponents.size() ? static_cast<float>((v >> 5) & 0x7FFFFF) * kExponents[e] : 0.0f;
  return (v >> 28) ? -magnitude : magnitude;
}

bool decode_into(const AudioDecoder& d, BitReader& r, const uint8_t* start, uintptr_t limit, float* a) {
  const uint32_t n = d.transform_size;
  a[0] = read_packed_float(r);
  a[1] = read_packed_float(r);

  float quantizers[kMaxBands];
  uint32_t band_starts[kMaxBands + 1];
  const uint32_t band_count = d.band_count;
  for (uint32_t b = 0; b < band_count; ++b) {
    const uint32_t index = read_bits(r, 8);
    quantizers[b] = kQuantizers[index < kQuantizerCount ? index : kQuantizerCount - 1];
    band_starts[b] = 2 * d.band_edges[b];
  }
  band_starts[band_count] = UINT32_MAX;  // sentinel: no further band

  // The quantizer of coefficient i is that of the last band starting at or
  // before i; 0 before the first band.
  float quantizer = 0.0f;
  uint32_t band = 0;
  uint32_t i = 2;
  while (i < n) {
    uint32_t run = 8;
    if (read_bit(r)) run = 8u * kRunLengths[read_bits(r, 4)];
    const uint32_t run_end = run < n - i ? i + run : n;
    const uint32_t width = read_bits(r, 4);
    if (width == 0) {
      std::memset(a + i, 0, (run_end - i) * sizeof(float));
      while (band_starts[band] < run_end) quantizer = quantizers[band++];
      i = run_end;
    } else {
      while (i < run_end) {
        while (band_starts[band] <= i) quantizer = quantizers[band++];
        const uint32_t piece_end = band_starts[band] < run_end ? band_starts[band] : run_end;
        for (; i < piece_end; ++i) {
          const uint32_t q = read_bits(r, width);
          float v = 0.0f;
          if (q != 0) {
            v = static_cast<float>(q) * quantizer;
            if (read_bit(r)) v = -v;
          }
          a[i] = v;
        }
      }
    }
    // Past the packet only zero words remain; stop early.
    if (loaded_bytes(r, start) > limit) return false;
  }
  return loaded_bytes(r, start) <= limit;
}

}  // namespace

bool decode_coefficients(const AudioDecoder& d, BitReader& reader, const uint8_t* start,
                         uintptr_t limit, float* a) {
  // A local copy stays in registers across the stores to `a`.
  BitReader r = reader;
  const bool ok = decode_into(d, r, start, limit, a);
  reader = r;
  return ok;
}

}  // namespace lumo::audio
