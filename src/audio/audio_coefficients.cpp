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

// The coefficient runs are the decoder's hottest loop. They read through a
// 64-bit window over the same checked word loads as BitReader, so a value
// and its sign come from one look without branching; the window is handed
// back as a BitReader state that has loaded exactly the words used.
class Window {
 public:
  explicit Window(const BitReader& r)
      : bits_(r.bit_buffer),
        count_(r.bit_count),
        next_(reinterpret_cast<uintptr_t>(r.next_word)),
        end_(r.end) {}

  // Ensures at least 32 bits in the window.
  void fill() {
    if (count_ <= 32) {
      bits_ |=
          static_cast<uint64_t>(load_word_checked(reinterpret_cast<const uint8_t*>(next_), end_))
          << count_;
      next_ += 4;
      count_ += 32;
    }
  }
  uint32_t peek() const { return static_cast<uint32_t>(bits_); }
  void skip(uint32_t n) {
    bits_ >>= n;
    count_ -= n;
  }
  // 1 <= n <= 32.
  uint32_t read(uint32_t n) {
    fill();
    const uint32_t v = static_cast<uint32_t>(bits_) & low_bits_mask(n);
    skip(n);
    return v;
  }
  // Bytes of the words holding consumed bits, counted from `start`.
  uintptr_t used_bytes(const uint8_t* start) const {
    return next_ - reinterpret_cast<uintptr_t>(start) - 4 * (count_ / 32);
  }
  void store(BitReader& r) const {
    // A word whose bits are all still unread was loaded only in advance.
    const uint32_t count = count_ >= 32 ? count_ - 32 : count_;
    r.next_word = reinterpret_cast<const uint8_t*>(count_ >= 32 ? next_ - 4 : next_);
    r.bit_count = count;
    r.bit_buffer = static_cast<uint32_t>(bits_) & low_bits_mask(count);
    if (count == 0) r.bit_buffer = 0;
  }

 private:
  uint64_t bits_;
  uint32_t count_;
  uintptr_t next_;
  const uint8_t* end_;
};

// 29 bits: exponent (5), mantissa (23), sign (1). Exponents past the table
// are never written by an encoder; they read as 0.
inline float read_packed_float(Window& w) {
  const uint32_t v = w.read(29);
  const uint32_t e = v & 31;
  const float magnitude =
      e < kExponents.size() ? static_cast<float>((v >> 5) & 0x7FFFFF) * kExponents[e] : 0.0f;
  return (v >> 28) ? -magnitude : magnitude;
}

inline float with_sign(float v, uint32_t negative) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  b ^= negative << 31;
  std::memcpy(&v, &b, 4);
  return v;
}

bool decode_into(const AudioDecoder& d, Window& w, const uint8_t* start, uintptr_t limit,
                 float* a) {
  const uint32_t n = d.transform_size;
  a[0] = read_packed_float(w);
  a[1] = read_packed_float(w);

  float quantizers[kMaxBands];
  uint32_t band_starts[kMaxBands + 1];
  const uint32_t band_count = d.band_count;
  for (uint32_t b = 0; b < band_count; ++b) {
    const uint32_t index = w.read(8);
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
    w.fill();
    // long flag, then 4 bits of length when set, then 4 bits of width.
    uint32_t head = w.peek();
    uint32_t run = 8;
    if (head & 1) {
      run = 8u * kRunLengths[(head >> 1) & 15];
      head >>= 5;
      w.skip(9);
    } else {
      head >>= 1;
      w.skip(5);
    }
    const uint32_t width = head & 15;
    const uint32_t run_end = run < n - i ? i + run : n;
    if (width == 0) {
      std::memset(a + i, 0, (run_end - i) * sizeof(float));
      while (band_starts[band] < run_end) quantizer = quantizers[band++];
      i = run_end;
    } else {
      const uint32_t mask = low_bits_mask(width);
      while (i < run_end) {
        while (band_starts[band] <= i) quantizer = quantizers[band++];
        const uint32_t piece_end = band_starts[band] < run_end ? band_starts[band] : run_end;
        for (; i < piece_end; ++i) {
          w.fill();
          // Magnitude, and the sign bit that follows a nonzero one.
          const uint32_t look = w.peek();
          const uint32_t q = look & mask;
          const uint32_t nonzero = q != 0;
          w.skip(width + nonzero);
          a[i] = with_sign(static_cast<float>(q) * quantizer, (look >> width) & nonzero);
        }
      }
    }
    // Past the packet only zero words remain; stop early.
    if (w.used_bytes(start) > limit) return false;
  }
  return true;
}

}  // namespace

bool decode_coefficients(const AudioDecoder& d, BitReader& reader, const uint8_t* start,
                         uintptr_t limit, float* a) {
  Window w(reader);
  const bool ok = decode_into(d, w, start, limit, a);
  w.store(reader);
  return ok && loaded_bytes(reader, start) <= limit;
}

}  // namespace lumo::audio
