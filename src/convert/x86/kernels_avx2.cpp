// AVX2 row kernels: 32 pixels per step. This file is compiled for AVX2, so
// it keeps to its own internal helpers (no shared inline functions that could
// be emitted here with AVX2 instructions and picked up by other files).
#include <immintrin.h>

#include <cstring>

#include "convert/row_kernels.h"

namespace lumo {
namespace {

RowIn sub_run(const RowIn& in, uint32_t off, uint32_t n) {
  RowIn r = in;
  const uint32_t c = ((in.x0 & 1) + off) / 2;
  r.y += off;
  r.cr += c;
  r.cb += c;
  if (r.a) r.a += off;
  r.x0 += off;
  r.n = n;
  return r;
}

// A leading odd column and the tail (under a whole step) go to the SSE2
// kernels, so that runs of one 16-pixel block stay vectorised.
template <typename Body>
void split_run(const RowIn& in, uint8_t* dst, const PixelLayout& l, RowKernel narrow, uint32_t step,
               Body body) {
  if (in.n < step) return narrow(in, dst, l);
  uint32_t off = 0;
  if (in.x0 & 1) {
    narrow(sub_run(in, 0, 1), dst, l);
    off = 1;
  }
  const uint32_t bytes = l.bytes;
  while (in.n - off >= step) {
    body(sub_run(in, off, step), dst + static_cast<size_t>(off) * bytes);
    off += step;
  }
  if (off < in.n) narrow(sub_run(in, off, in.n - off), dst + static_cast<size_t>(off) * bytes, l);
}

inline __m256i finish(__m256i sum, __m256i bias) {
  return _mm256_subs_epu16(_mm256_adds_epi16(sum, bias),
                           _mm256_set1_epi16(static_cast<int16_t>(kBiasFloor)));
}

// 32 pixels in the even/odd split: luma of the even and of the odd columns
// in separate 16-bit lanes, both lined up with the 16 chroma samples of the
// pairs, so that nothing needs repeating; the channels are merged back into
// pixel order bytewise. Keeps the shuffle unit, the scarce one, lightly used.
struct Split {
  __m256i even, odd;
};

inline Split load_y32_split(const uint8_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return {_mm256_and_si256(v, _mm256_set1_epi16(0x00FF)), _mm256_srli_epi16(v, 8)};
}

inline __m256i load_c16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Even and odd 8-bit values in 16-bit lanes back to bytes in pixel order
// (pixels 0-15 in the low lane, 16-31 in the high lane).
inline __m256i merge(Split v) { return _mm256_or_si256(v.even, _mm256_slli_epi16(v.odd, 8)); }

// 32 pixels of 4 bytes from four byte vectors in split pixel order.
inline void store_bytes4_x32(uint8_t* dst, __m256i lo, __m256i mid, __m256i hi, __m256i top) {
  const __m256i a0 = _mm256_unpacklo_epi8(lo, mid), a1 = _mm256_unpackhi_epi8(lo, mid);
  const __m256i b0 = _mm256_unpacklo_epi8(hi, top), b1 = _mm256_unpackhi_epi8(hi, top);
  const __m256i p[4] = {_mm256_unpacklo_epi16(a0, b0), _mm256_unpackhi_epi16(a0, b0),
                        _mm256_unpacklo_epi16(a1, b1), _mm256_unpackhi_epi16(a1, b1)};
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * i), _mm256_castsi256_si128(p[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 64 + 16 * i),
                     _mm256_extracti128_si256(p[i], 1));
  }
}

inline void store_rgb32_x32(uint8_t* d, const PixelLayout& l, const uint8_t* a, __m256i r,
                            __m256i g, __m256i b) {
  const __m256i alpha =
      l.alpha ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)) : _mm256_setzero_si256();
  if (l.red_low) {
    store_bytes4_x32(d, r, g, b, alpha);
  } else {
    store_bytes4_x32(d, b, g, r, alpha);
  }
}

// Channel sums before the bias of 32 pixels in the even/odd split.
struct SplitSums {
  Split r, g, b;
};

inline SplitSums studio_split(const RowIn& r) {
  const __m256i kc = _mm256_set1_epi16(kChromaScale);
  const __m256i kl = _mm256_set1_epi16(kLumaScale);
  const __m256i bt = _mm256_mulhi_epi16(_mm256_slli_epi16(load_c16(r.cb), 4), kc);
  const __m256i rt = _mm256_mulhi_epi16(_mm256_slli_epi16(load_c16(r.cr), 5), kc);
  const __m256i tr = _mm256_add_epi16(rt, rt);
  const __m256i tg = _mm256_add_epi16(bt, rt);
  const __m256i tb = _mm256_add_epi16(_mm256_slli_epi16(bt, 2), bt);
  const Split y = load_y32_split(r.y);
  const __m256i ye = _mm256_mulhi_epi16(_mm256_slli_epi16(y.even, 6), kl);
  const __m256i yo = _mm256_mulhi_epi16(_mm256_slli_epi16(y.odd, 6), kl);
  return {{_mm256_add_epi16(ye, tr), _mm256_add_epi16(yo, tr)},
          {_mm256_sub_epi16(ye, tg), _mm256_sub_epi16(yo, tg)},
          {_mm256_add_epi16(ye, tb), _mm256_add_epi16(yo, tb)}};
}

void rgb32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const __m256i bias_r = _mm256_set1_epi16(kBiasRed);
  const __m256i bias_g = _mm256_set1_epi16(kBiasGreen);
  const __m256i bias_b = _mm256_set1_epi16(kBiasBlue);
  split_run(in, dst, l, sse2_row_kernels().rgb32, 32, [&](const RowIn& r, uint8_t* d) {
    const SplitSums s = studio_split(r);
    const auto channel = [](Split sum, __m256i bias) {
      return merge({_mm256_srli_epi16(finish(sum.even, bias), 4),
                    _mm256_srli_epi16(finish(sum.odd, bias), 4)});
    };
    store_rgb32_x32(d, l, r.a, channel(s.r, bias_r), channel(s.g, bias_g), channel(s.b, bias_b));
  });
}

int16_t dither(uint32_t bits, uint32_t column_odd, uint32_t row_odd) {
  const int s = 1 << (12 - bits);
  return static_cast<int16_t>(row_odd ? (column_odd ? 3 * s / 4 : s / 4)
                                      : (column_odd ? s / 2 : 0));
}

// Packs 32 pixels into 8 or 16 bits each, in the even/odd split; with the
// run starting on an even column the dither offset is one constant per
// parity and channel.
struct Packer {
  __m256i bias[2][3];
  __m128i down[4];
  __m128i up[4];
  explicit Packer(const RowIn& in, const PixelLayout& l) {
    const int16_t b[3] = {kBiasRed, kBiasGreen, kBiasBlue};
    for (int ch = 0; ch < 3; ++ch) {
      for (uint32_t odd = 0; odd < 2; ++odd) {
        bias[odd][ch] =
            _mm256_set1_epi16(static_cast<int16_t>(b[ch] + dither(l.bits[ch], odd, in.dither_row)));
      }
      down[ch] = _mm_cvtsi32_si128(12 - l.bits[ch]);
      up[ch] = _mm_cvtsi32_si128(l.shift[ch]);
    }
    down[3] = _mm_cvtsi32_si128(8 - l.bits[3]);
    up[3] = _mm_cvtsi32_si128(l.shift[3]);
  }
  Split pack(const RowIn& r, const PixelLayout& l) const {
    const SplitSums s = studio_split(r);
    const Split sums[3] = {s.r, s.g, s.b};
    __m256i v[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int odd = 0; odd < 2; ++odd) {
      for (int ch = 0; ch < 3; ++ch) {
        const __m256i sum = odd ? sums[ch].odd : sums[ch].even;
        v[odd] = _mm256_or_si256(
            v[odd],
            _mm256_sll_epi16(_mm256_srl_epi16(finish(sum, bias[odd][ch]), down[ch]), up[ch]));
      }
    }
    if (l.alpha) {
      const Split a = load_y32_split(r.a);
      v[0] = _mm256_or_si256(v[0], _mm256_sll_epi16(_mm256_srl_epi16(a.even, down[3]), up[3]));
      v[1] = _mm256_or_si256(v[1], _mm256_sll_epi16(_mm256_srl_epi16(a.odd, down[3]), up[3]));
    }
    return {v[0], v[1]};
  }
};

void rgb16(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const Packer p(in, l);
  split_run(in, dst, l, sse2_row_kernels().rgb16, 32, [&](const RowIn& r, uint8_t* d) {
    const Split v = p.pack(r, l);
    const __m256i lo = _mm256_unpacklo_epi16(v.even, v.odd);  // pixels 0-7 | 16-23
    const __m256i hi = _mm256_unpackhi_epi16(v.even, v.odd);  // pixels 8-15 | 24-31
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm256_extracti128_si256(lo, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm256_extracti128_si256(hi, 1));
  });
}

void rgb8(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const Packer p(in, l);
  split_run(in, dst, l, sse2_row_kernels().rgb8, 32, [&](const RowIn& r, uint8_t* d) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), merge(p.pack(r, l)));
  });
}

void yuv(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  split_run(in, dst, l, sse2_row_kernels().yuv, 32, [&](const RowIn& r, uint8_t* d) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.y));
    const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.cb));
    const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.cr));
    const __m256i c = _mm256_set_m128i(_mm_unpackhi_epi8(cb, cr), _mm_unpacklo_epi8(cb, cr));
    __m256i lo, hi;  // pixels 0-7 | 16-23 and 8-15 | 24-31
    if (l.uyvy) {
      lo = _mm256_unpacklo_epi8(c, y);
      hi = _mm256_unpackhi_epi8(c, y);
    } else {
      lo = _mm256_unpacklo_epi8(y, c);
      hi = _mm256_unpackhi_epi8(y, c);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  });
}

inline __m256i clamp255(__m256i v) {
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

void full32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i round = _mm256_set1_epi16(31);
  split_run(in, dst, l, sse2_row_kernels().full32, 32, [&](const RowIn& r, uint8_t* d) {
    // The chroma offsets depend on the pair only: one per chroma sample.
    const __m256i cb = _mm256_slli_epi16(_mm256_sub_epi16(load_c16(r.cb), half), 8);
    const __m256i cr = _mm256_slli_epi16(_mm256_sub_epi16(load_c16(r.cr), half), 8);
    const __m256i dr = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_mulhi_epi16(cr, _mm256_set1_epi16(kFullCrRed)), round), 6);
    const __m256i dg = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(cb, _mm256_set1_epi16(kFullCbGreen)),
                                          _mm256_mulhi_epi16(cr, _mm256_set1_epi16(kFullCrGreen))),
                         round),
        6);
    const __m256i db = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_mulhi_epi16(cb, _mm256_set1_epi16(kFullCbBlue)), round), 6);
    const Split y = load_y32_split(r.y);
    const Split R{clamp255(_mm256_add_epi16(y.even, dr)), clamp255(_mm256_add_epi16(y.odd, dr))};
    const Split G{clamp255(_mm256_add_epi16(y.even, dg)), clamp255(_mm256_add_epi16(y.odd, dg))};
    const Split B{clamp255(_mm256_add_epi16(y.even, db)), clamp255(_mm256_add_epi16(y.odd, db))};
    store_rgb32_x32(d, l, r.a, merge(R), merge(G), merge(B));
  });
}

}  // namespace

const RowKernels& avx2_row_kernels() {
  static const RowKernels k{rgb32, rgb16, rgb8, yuv, full32};
  return k;
}

}  // namespace lumo
