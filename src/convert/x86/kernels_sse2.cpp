// SSE2 row kernels: 16 pixels per step; a leading odd column and the tail
// go to the scalar kernels.
#include <emmintrin.h>

#include <cstring>

#include "convert/row_kernels.h"

namespace lumo {
namespace {

// Views the run from pixel off onwards; chroma moves by whole pairs counted from x0's parity. With
// x0 odd and off = 1, c = (1 + 1) / 2 = 1 and the new x0 is even. A null alpha pointer stays null.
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

// Splits a run into a scalar head (one pixel to reach an even column), a
// vector body of whole steps and a scalar tail.
template <typename Body>
void split_run(const RowIn& in, uint8_t* dst, const PixelLayout& l, RowKernel scalar, uint32_t step,
               Body body) {
  uint32_t off = 0;
  // The n > 0 test keeps an empty row from writing anything. After this head, x0 + off is even, so
  // every vector block starts on a pair and its 8 chroma samples line up with its 16 pixels.
  if ((in.x0 & 1) && in.n > 0) {
    scalar(sub_run(in, 0, 1), dst, l);
    off = 1;
  }
  const uint32_t bytes = l.bytes;
  // off never exceeds n, so the subtraction cannot wrap. With n = 37 and x0 odd: head 1, blocks at
  // 1 and 17, and pixels 33-36 go to the scalar tail.
  while (in.n - off >= step) {
    body(sub_run(in, off, step), dst + static_cast<size_t>(off) * bytes);
    off += step;
  }
  if (off < in.n) scalar(sub_run(in, off, in.n - off), dst + static_cast<size_t>(off) * bytes, l);
}

// Same clamps as studio_finish: signed saturating add of the bias, then an unsigned saturating
// subtract of kBiasFloor that stops at 0.
inline __m128i finish(__m128i sum, __m128i bias) {
  return _mm_subs_epu16(_mm_adds_epi16(sum, bias),
                        _mm_set1_epi16(static_cast<int16_t>(kBiasFloor)));
}

// 16 pixels in the even/odd split: luma of the even and of the odd columns in
// separate 16-bit lanes, both lined up with the 8 chroma samples of the
// pairs, so that nothing needs repeating; the channels are merged back into
// pixel order bytewise.
struct Split {
  __m128i even, odd;
};

inline Split load_y16_split(const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Lane k holds columns 2k and 2k+1; the mask keeps the even column's byte and the shift brings
  // down the odd one, both lined up with chroma sample k.
  return {_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(v, 8)};
}

inline __m128i load_c8(const uint8_t* p) {
  // Zero-extends 8 chroma bytes into 16-bit lanes.
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                           _mm_setzero_si128());
}

// Inverse of load_y16_split; both halves must already be within 0-255, or the odd value would
// spill past its byte.
inline __m128i merge(Split v) { return _mm_or_si128(v.even, _mm_slli_epi16(v.odd, 8)); }

// 16 pixels of 4 bytes from four byte vectors in pixel order.
inline void store_bytes4_x16(uint8_t* dst, __m128i lo, __m128i mid, __m128i hi, __m128i top) {
  // Interleaving bytes and then 16-bit pairs gives each pixel the bytes lo, mid, hi, top in order;
  // the four stores write 64 bytes.
  const __m128i a0 = _mm_unpacklo_epi8(lo, mid), a1 = _mm_unpackhi_epi8(lo, mid);
  const __m128i b0 = _mm_unpacklo_epi8(hi, top), b1 = _mm_unpackhi_epi8(hi, top);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(a0, b0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi16(a0, b0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_unpacklo_epi16(a1, b1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_unpackhi_epi16(a1, b1));
}

inline void store_rgb32_x16(uint8_t* d, const PixelLayout& l, const uint8_t* a, __m128i r,
                            __m128i g, __m128i b) {
  // Alpha is read only when the layout carries it, otherwise 0, as in the scalar kernel.
  const __m128i alpha =
      l.alpha ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)) : _mm_setzero_si128();
  if (l.red_low) {
    store_bytes4_x16(d, r, g, b, alpha);
  } else {
    store_bytes4_x16(d, b, g, r, alpha);
  }
}

// Channel sums before the bias of 16 pixels in the even/odd split.
struct SplitSums {
  Split r, g, b;
};

inline SplitSums studio_split(const RowIn& r) {
  const __m128i kc = _mm_set1_epi16(kChromaScale);
  const __m128i kl = _mm_set1_epi16(kLumaScale);
  // Same steps as studio_sums: the shifts 4, 5 and 6 are the multiplies by 16, 32 and 64 before
  // mul_high, and the 16-bit adds wrap like wrap16.
  const __m128i bt = _mm_mulhi_epi16(_mm_slli_epi16(load_c8(r.cb), 4), kc);
  const __m128i rt = _mm_mulhi_epi16(_mm_slli_epi16(load_c8(r.cr), 5), kc);
  const __m128i tr = _mm_add_epi16(rt, rt);
  const __m128i tg = _mm_add_epi16(bt, rt);
  // bt * 4 + bt is the 5 * bt of the scalar blue sum.
  const __m128i tb = _mm_add_epi16(_mm_slli_epi16(bt, 2), bt);
  const Split y = load_y16_split(r.y);
  const __m128i ye = _mm_mulhi_epi16(_mm_slli_epi16(y.even, 6), kl);
  const __m128i yo = _mm_mulhi_epi16(_mm_slli_epi16(y.odd, 6), kl);
  // Chroma terms are computed once per pair and added to both the even and the odd luma.
  return {{_mm_add_epi16(ye, tr), _mm_add_epi16(yo, tr)},
          {_mm_sub_epi16(ye, tg), _mm_sub_epi16(yo, tg)},
          {_mm_add_epi16(ye, tb), _mm_add_epi16(yo, tb)}};
}

void rgb32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const __m128i bias_r = _mm_set1_epi16(kBiasRed);
  const __m128i bias_g = _mm_set1_epi16(kBiasGreen);
  const __m128i bias_b = _mm_set1_epi16(kBiasBlue);
  split_run(in, dst, l, scalar_row_kernels().rgb32, 16, [&](const RowIn& r, uint8_t* d) {
    const SplitSums s = studio_split(r);
    const auto channel = [](Split sum, __m128i bias) {
      // The shift by 4 drops the fraction bits, as in the scalar rgb32.
      return merge(
          {_mm_srli_epi16(finish(sum.even, bias), 4), _mm_srli_epi16(finish(sum.odd, bias), 4)});
    };
    store_rgb32_x16(d, l, r.a, channel(s.r, bias_r), channel(s.g, bias_g), channel(s.b, bias_b));
  });
}

// Packs 16 pixels into 8 or 16 bits each, in the even/odd split; with the
// run starting on an even column the dither offset is one constant per
// parity and channel.
struct Packer {
  // Bias plus dither for even (index 0) and odd columns; one constant each is enough because
  // blocks start on an even column.
  __m128i bias[2][3];
  __m128i down[4];
  __m128i up[4];
  explicit Packer(const RowIn& in, const PixelLayout& l) {
    const int16_t b[3] = {kBiasRed, kBiasGreen, kBiasBlue};
    for (int ch = 0; ch < 3; ++ch) {
      for (uint32_t odd = 0; odd < 2; ++odd) {
        bias[odd][ch] = _mm_set1_epi16(
            static_cast<int16_t>(b[ch] + dither_offset(l.bits[ch], odd, in.dither_row)));
      }
      // Shift counts sit in the low element, as _mm_srl_epi16 and _mm_sll_epi16 take them.
      down[ch] = _mm_cvtsi32_si128(12 - l.bits[ch]);
      up[ch] = _mm_cvtsi32_si128(l.shift[ch]);
    }
    // Alpha is 8 bits, so it drops 8 - bits rather than 12 - bits.
    down[3] = _mm_cvtsi32_si128(8 - l.bits[3]);
    up[3] = _mm_cvtsi32_si128(l.shift[3]);
  }
  Split pack(const RowIn& r, const PixelLayout& l) const {
    const SplitSums s = studio_split(r);
    const Split sums[3] = {s.r, s.g, s.b};
    __m128i v[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (int odd = 0; odd < 2; ++odd) {
      for (int ch = 0; ch < 3; ++ch) {
        const __m128i sum = odd ? sums[ch].odd : sums[ch].even;
        v[odd] = _mm_or_si128(
            v[odd], _mm_sll_epi16(_mm_srl_epi16(finish(sum, bias[odd][ch]), down[ch]), up[ch]));
      }
    }
    // Alpha is split into even and odd columns the same way as luma.
    if (l.alpha) {
      const Split a = load_y16_split(r.a);
      v[0] = _mm_or_si128(v[0], _mm_sll_epi16(_mm_srl_epi16(a.even, down[3]), up[3]));
      v[1] = _mm_or_si128(v[1], _mm_sll_epi16(_mm_srl_epi16(a.odd, down[3]), up[3]));
    }
    return {v[0], v[1]};
  }
};

void rgb16(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const Packer p(in, l);
  split_run(in, dst, l, scalar_row_kernels().rgb16, 16, [&](const RowIn& r, uint8_t* d) {
    const Split v = p.pack(r, l);
    // Interleaving the even and odd 16-bit values restores pixels 0-7, then 8-15, low byte first
    // like the scalar rgb16.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(v.even, v.odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(v.even, v.odd));
  });
}

void rgb8(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const Packer p(in, l);
  split_run(in, dst, l, scalar_row_kernels().rgb8, 16, [&](const RowIn& r, uint8_t* d) {
    // The packed 8-bit values fit a byte, so merge restores pixel order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), merge(p.pack(r, l)));
  });
}

void yuv(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  split_run(in, dst, l, scalar_row_kernels().yuv, 16, [&](const RowIn& r, uint8_t* d) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.y));
    // c holds Cb0 Cr0 Cb1 Cr1 and so on; interleaving it with luma gives Y0 Cb0 Y1 Cr0 for YUY2,
    // so even columns carry Cb and odd ones Cr, as in the scalar yuv.
    const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.cb)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.cr)));
    __m128i lo, hi;
    if (l.uyvy) {
      lo = _mm_unpacklo_epi8(c, y);
      hi = _mm_unpackhi_epi8(c, y);
    } else {
      lo = _mm_unpacklo_epi8(y, c);
      hi = _mm_unpackhi_epi8(y, c);
    }
    // 16 pixels of 2 bytes each: 32 bytes per block.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), hi);
  });
}

inline __m128i clamp255(__m128i v) {
  // Keeps sums between 0 and 255 so that merge stays within each byte.
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

void full32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const __m128i half = _mm_set1_epi16(128);
  const __m128i round = _mm_set1_epi16(31);
  split_run(in, dst, l, scalar_row_kernels().full32, 16, [&](const RowIn& r, uint8_t* d) {
    // The chroma offsets depend on the pair only: one per chroma sample.
    const __m128i cb = _mm_slli_epi16(_mm_sub_epi16(load_c8(r.cb), half), 8);
    const __m128i cr = _mm_slli_epi16(_mm_sub_epi16(load_c8(r.cr), half), 8);
    // Same rounding as full_range_pixel: add 31, then an arithmetic shift right by 6.
    const __m128i dr =
        _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cr, _mm_set1_epi16(kFullCrRed)), round), 6);
    const __m128i dg = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(kFullCbGreen)),
                                    _mm_mulhi_epi16(cr, _mm_set1_epi16(kFullCrGreen))),
                      round),
        6);
    const __m128i db =
        _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(kFullCbBlue)), round), 6);
    const Split y = load_y16_split(r.y);
    // Luma plus the pair's offset, clamped; even and odd columns share dr, dg and db.
    const Split R{clamp255(_mm_add_epi16(y.even, dr)), clamp255(_mm_add_epi16(y.odd, dr))};
    const Split G{clamp255(_mm_add_epi16(y.even, dg)), clamp255(_mm_add_epi16(y.odd, dg))};
    const Split B{clamp255(_mm_add_epi16(y.even, db)), clamp255(_mm_add_epi16(y.odd, db))};
    store_rgb32_x16(d, l, r.a, merge(R), merge(G), merge(B));
  });
}

}  // namespace

// Built once on first call, in the same order as the scalar table.
const RowKernels& sse2_row_kernels() {
  static const RowKernels k{rgb32, rgb16, rgb8, yuv, full32};
  return k;
}

}  // namespace lumo
